#pragma once

#include "app/MainMenu.h"
#include "app/MainWindowController.h"
#include "core/AppState.h"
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
#include "ui/UiSetup.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <functional>
#include <memory>

// The application's main window as the application wires it: its own controller with the root screen,
// the player bar, the now-playing panel and the library screen over a real library in a temporary home,
// with doubles for the export, the prompts and the menu's commands. A test fills the library and the
// state, then shows the window.
class MainWindowFixture {
public:
    // Builds the window and shows it.
    void show() {
        ui::prepareEngine(qml);
        ArtworkProvider::install(qml);
        controller = std::make_unique<MainWindowController>(
            qml,
            [this]() -> std::unique_ptr<QObject> {
                return std::make_unique<RootScreen>(state, [] {}, [] {}, &bar, &panel, [this]() -> std::unique_ptr<QObject> {
                    return std::make_unique<LibraryScreen>(fixture.library(), player, exporter, prompt, reveal);
                });
            },
            &menu);
        controller->show();
    }

    QQuickWindow* window() const { return controller->window(); }

    LibraryFixture fixture;
    FakeOpener files;
    PlayerEngine player{fixture.library(), files.player()};
    AppState state;
    PanelSwitch desktopLyrics;
    PlayerBar bar{player, state, desktopLyrics};
    NowPlayingPanel panel{player, desktopLyrics};
    ScriptedExport exporter;
    ScriptedPrompt prompt;
    FileReveal reveal;
    QQmlEngine qml;

    // What the menu's commands do: Quit counts; About and Check for Updates do nothing unless a test says.
    int quits = 0;
    std::function<void()> about;
    std::function<void()> checkForUpdates;
    MainMenu menu{{.about = [this] { if (about) about(); },
                   .checkForUpdates = [this] { if (checkForUpdates) checkForUpdates(); },
                   .quit = [this] { ++quits; },
                   .window = [this] { return window(); }}};
    std::unique_ptr<MainWindowController> controller;
};
