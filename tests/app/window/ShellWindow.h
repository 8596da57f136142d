#pragma once

#include "app/MainMenu.h"
#include "app/MainWindowController.h"
#include "core/AppState.h"
#include "core/LanguageManager.h"
#include "desktop/FileReveal.h"
#include "playback/engine/PlayerEngine.h"
#include "screens/library/LibraryScreen.h"
#include "screens/now_playing/NowPlayingPanel.h"
#include "screens/player_bar/PlayerBar.h"
#include "screens/root/RootScreen.h"
#include "screens/shared/ArtworkProvider.h"
#include "support/FakeAudioFilePlayer.h"
#include "support/LibraryFixture.h"
#include "support/ScreenDoubles.h"
#include "support/ViewHarness.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"
#include "ui/UiSetup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The application's main window with its menu bar, built by the application's own controller over a
// small real library, showing the record screen (or the library) and a probe: a text field and a
// list-like item that takes Ctrl+A itself.
class ShellWindow {
public:
    using Language = LanguageManager::AppLanguage;

    explicit ShellWindow(Language language, AppState::MainTab tab = AppState::MainTab::record) {
        fixture_.addFile(QStringLiteral("Moonlight Drive.flac"), QStringLiteral("Moonlight Drive"), QStringLiteral("The Tides"));
        fixture_.addFile(QStringLiteral("Sunrise.flac"), QStringLiteral("Sunrise"), QStringLiteral("The Tides"));
        fixture_.rescan();  // the player opened the library before the files were there
        LanguageManager::shared().setPreferredLanguage(language);
        menu_.rebuild();  // as the delegate does after a change of language
        ui::prepareEngine(engine_);
        ArtworkProvider::install(engine_);
        state_.setSelectedTab(tab);
        controller_ = std::make_unique<MainWindowController>(
            engine_,
            [this]() -> std::unique_ptr<QObject> {
                return std::make_unique<RootScreen>(state_, [] {}, [] {}, &playerBar_, &nowPlaying_, [this]() -> std::unique_ptr<QObject> {
                    return std::make_unique<LibraryScreen>(fixture_.library(), player_, export_, prompt_, reveal_);
                });
            },
            &menu_);
        controller_->show();
        window()->requestActivate();
        EXPECT_TRUE(waitUntil([&] { return window()->isExposed() && window()->isActive(); }));
        QQmlComponent component(&engine_);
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
        controller_.reset();
        LanguageManager::shared().setPreferredLanguage(Language::english);
    }

    QQuickWindow* window() const { return controller_->window(); }
    WId id() const { return window()->winId(); }
    MainWindowController& controller() const { return *controller_; }
    QQuickItem* probe(const char* name) const { return probe_->findChild<QQuickItem*>(name); }
    int listSelectAll() const { return probe_->property("listSelectAll").toInt(); }
    QObject* bar() const { return window()->findChild<QObject*>(QStringLiteral("mainMenuBar")); }
    QObject* menuAt(int index) const {
        QObject* menu = nullptr;
        QMetaObject::invokeMethod(bar(), "menuAt", QGenericReturnArgument("QQuickMenu*", &menu), Q_ARG(int, index));
        return menu;
    }
    QQuickItem* titleAt(int index) const {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(bar(), "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
        return item;
    }
    QQuickItem* itemOf(QObject* menu, int index) const {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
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

    int quits = 0;
    // What the menu's About and Check for Updates do; nothing unless a test says.
    std::function<void()> about;
    std::function<void()> checkForUpdates;

private:
    static QQuickItem* find(QQuickItem* item, const QString& name) {
        if (item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = find(child, name)) return found;
        return nullptr;
    }

    LibraryFixture fixture_;
    QQmlEngine engine_;
    AppState state_;
    FakeOpener files_;
    PlayerEngine player_{fixture_.library(), files_.player()};
    PanelSwitch desktopLyrics_;
    PlayerBar playerBar_{player_, state_, desktopLyrics_};
    NowPlayingPanel nowPlaying_{player_, desktopLyrics_};
    ScriptedExport export_;
    ScriptedPrompt prompt_;
    FileReveal reveal_;
    MainMenu menu_{{.about = [this] { if (about) about(); },
                    .checkForUpdates = [this] { if (checkForUpdates) checkForUpdates(); },
                    .quit = [this] { ++quits; },
                    .window = [this] { return window(); }}};
    std::unique_ptr<MainWindowController> controller_;
    std::unique_ptr<QQuickItem> probe_;
};
