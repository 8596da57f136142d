#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

class QQuickWindow;

// The main menu in the window's menu bar, in the current UI language: the application menu (about,
// update check, language, hide, quit), Edit and Window. Ctrl stands for the Mac's Command key; Hide
// minimises. The menu is built again, one event-loop turn later, after every change of language.
class MainMenu : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList menus READ menus NOTIFY rebuilt)

public:
    struct Item {
        enum class Kind { command, separator, submenu };
        Kind kind = Kind::command;
        QString title;
        QString command;   // what trigger() is asked to do: "about", "quit", "language:de"...
        QString shortcut;  // a portable key sequence: "Ctrl+Q", "Ctrl+Shift+Z"; empty for none
        bool checked = false;
        std::vector<Item> items;  // of a submenu
    };
    struct Menu {
        QString title;
        std::vector<Item> items;
    };

    // What the commands do; the edit commands go to the window's focused text field.
    struct Actions {
        std::function<void()> about;
        std::function<void()> checkForUpdates;
        std::function<void()> quit;
        std::function<QQuickWindow*()> window;
    };

    explicit MainMenu(Actions actions, QObject* parent = nullptr);

    // The menus in the current language.
    static std::vector<Menu> build();

    void rebuild();
    QVariantList menus() const;

    // Runs a menu command. Returns false when it is unknown or nothing could act on it.
    Q_INVOKABLE bool trigger(const QString& command);
    // Whether an edit command ("undo", "copy"...) has a focused text field to act on.
    Q_INVOKABLE bool canEdit(const QString& command) const;

Q_SIGNALS:
    void rebuilt();

private:
    Actions actions_;
    std::vector<Menu> menus_;
};
