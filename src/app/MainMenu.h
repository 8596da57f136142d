#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <vector>

class QQuickItem;
class QQuickWindow;

// The main menu in the window's menu bar, in the current UI language: the application menu (about,
// update check, language, hide, quit), Edit and Window. Ctrl stands for the Mac's Command key; Hide
// minimises. The menu is built again, one event-loop turn later, after every change of language.
class MainMenu : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList menus READ menus NOTIFY rebuilt)
    // The edit commands the focused item can take; the others are disabled, and their keys go to the
    // focused item's own handling. While a menu has the focus, the item focused before it is meant.
    Q_PROPERTY(QStringList editableCommands READ editableCommands NOTIFY editableCommandsChanged)
    Q_PROPERTY(QVariantMap itemMetrics READ itemMetrics CONSTANT)

public:
    struct Item {
        enum class Kind { command, separator, submenu };
        Kind kind = Kind::command;
        QString title;
        QString command;   // what trigger() is asked to do: "about", "quit", "language:de"...
        QString shortcut;  // a portable key sequence: "Ctrl+Q", "Ctrl+Shift+Z"; empty for none
        bool checked = false;
        std::vector<Item> items;  // of a submenu
        bool checkable = false;   // has a mark in the menu's column of marks
        bool exclusive = false;   // one choice of several: a radio mark (the languages)
    };
    struct Menu {
        QString title;
        std::vector<Item> items;
    };

    // What the commands do; the edit commands go to the window's focused item.
    struct Actions {
        std::function<void()> about;
        std::function<void()> checkForUpdates;
        std::function<void()> quit;
        std::function<QQuickWindow*()> window;
    };

    // How a menu's entry is laid out, in pixels: padding at both ends, the check box of a checkable
    // entry with its spacing, the gap before the shortcut, and a submenu's arrow.
    struct Metrics {
        double padding;
        double indicator;
        double spacing;
        double shortcutGap;
        double arrow;
        double minimumWidth;
    };
    static constexpr Metrics metrics{12, 28, 6, 32, 20, 160};

    // The measured texts of one entry.
    struct EntryWidths {
        double title = 0;
        double shortcut = 0;  // 0: none
        bool checkable = false;
        bool submenu = false;
    };
    // A menu is as wide as its widest entry with its shortcut, never narrower than the minimum.
    static int menuWidth(const std::vector<EntryWidths>& entries, const Metrics& m = metrics);
    // The same for entries in the window's body font.
    static int menuWidth(const std::vector<Item>& items);

    explicit MainMenu(Actions actions, QObject* parent = nullptr);

    // The menus in the current language.
    static std::vector<Menu> build();

    void rebuild();
    QVariantList menus() const;
    QStringList editableCommands() const { return editable_; }
    QVariantMap itemMetrics() const;

    // Runs a menu command. Returns false when it is unknown or nothing could act on it.
    Q_INVOKABLE bool trigger(const QString& command);
    // Whether an edit command ("undo", "copy"...) has a focused item that takes it.
    bool canEdit(const QString& command) const;
    // The window's focus moved: the edit commands are enabled anew.
    Q_INVOKABLE void focusChanged();
    // Whether the item is part of the menu bar or one of its open menus.
    static bool inMenus(const QQuickItem* item);

Q_SIGNALS:
    void rebuilt();
    void editableCommandsChanged();

private:
    // The focused item, or while a menu has the focus, the one that had it before.
    QQuickItem* editTarget() const;

    Actions actions_;
    std::vector<Menu> menus_;
    QStringList editable_;
    QPointer<QQuickItem> lastFocused_;  // the focused item outside the menus
};
