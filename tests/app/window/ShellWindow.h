#pragma once

#include "core/AppState.h"
#include "core/LanguageManager.h"
#include "support/MainWindowFixture.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"

#include <QQmlComponent>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

// The application's main window with its menu bar, built by the application's own controller over a
// small real library, showing the record screen (or the library) and a probe: a text field and a
// list-like item that takes Ctrl+A itself.
class ShellWindow : private MainWindowFixture {
public:
    using Language = LanguageManager::AppLanguage;

    explicit ShellWindow(Language language, AppState::MainTab tab = AppState::MainTab::record) {
        fixture.addFile(QStringLiteral("Moonlight Drive.flac"), QStringLiteral("Moonlight Drive"), QStringLiteral("The Tides"));
        fixture.addFile(QStringLiteral("Sunrise.flac"), QStringLiteral("Sunrise"), QStringLiteral("The Tides"));
        fixture.rescan();  // the player opened the library before the files were there
        LanguageManager::shared().setPreferredLanguage(language);
        menu.rebuild();  // as the delegate does after a change of language
        state.setSelectedTab(tab);
        show();
        window()->requestActivate();
        EXPECT_TRUE(waitUntil([&] { return window()->isExposed() && window()->isActive(); }));
        QQmlComponent component(&qml);
        component.setData(R"(
            import QtQuick
            Column {
                y: 300; x: 40; z: 100
                property int listSelectAll: 0
                TextInput { objectName: "field"; width: 200; height: 24; text: "tundra" }
                Rectangle {
                    objectName: "list"; width: 200; height: 40; color: "grey"
                    Keys.onPressed: (event) => {
                        if (event.matches(StandardKey.SelectAll)) { parent.listSelectAll++; event.accepted = true }
                    }
                }
            })", QUrl());
        probe_.reset(qobject_cast<QQuickItem*>(component.create()));
        EXPECT_TRUE(probe_) << component.errorString().toStdString();
        probe_->setParentItem(window()->contentItem());
        probe_->setVisible(tab == AppState::MainTab::record);
    }
    ~ShellWindow() {
        probe_.reset();
        controller.reset();
        LanguageManager::shared().setPreferredLanguage(Language::english);
    }

    using MainWindowFixture::about;
    using MainWindowFixture::checkForUpdates;
    using MainWindowFixture::quits;
    using MainWindowFixture::window;

    WId id() const { return window()->winId(); }
    QQuickItem* probe(const char* name) const { return probe_->findChild<QQuickItem*>(name); }
    int listSelectAll() const { return probe_->property("listSelectAll").toInt(); }
    QObject* bar() const { return window()->findChild<QObject*>(QStringLiteral("mainMenuBar")); }
    QObject* menuAt(int index) const {
        QObject* found = nullptr;
        QMetaObject::invokeMethod(bar(), "menuAt", QGenericReturnArgument("QQuickMenu*", &found), Q_ARG(int, index));
        return found;
    }
    QQuickItem* titleAt(int index) const {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(bar(), "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        return item;
    }
    QQuickItem* itemOf(QObject* popup, int index) const {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(popup, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        return item;
    }
    // The entry of a command ("copy", "language:de"), wherever it is.
    QQuickItem* entry(const QString& command) const {
        return window()->findChild<QQuickItem*>(QStringLiteral("menu:") + command);
    }
    // An item by its object name anywhere in the window's item tree.
    QQuickItem* named(const QString& name) const { return find(window()->contentItem(), name); }

    // Moves the pointer onto the middle of an item of the window and clicks there, as a hand does.
    void click(QQuickItem* item) const {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        xserver::click(*window(), window()->mapToGlobal(centre.toPoint()));
    }
    void clickTitle(int index) const { click(titleAt(index)); }
    void key(const QString& keys) const { xserver::output("xdotool", {"key", "--clearmodifiers", keys}); }
    void type(const QString& text) const { xserver::output("xdotool", {"type", "--delay", "40", text}); }
    bool menuOpen(int index) const { return menuAt(index)->property("visible").toBool(); }

private:
    static QQuickItem* find(QQuickItem* item, const QString& name) {
        if (item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = find(child, name)) return found;
        return nullptr;
    }

    std::unique_ptr<QQuickItem> probe_;
};
