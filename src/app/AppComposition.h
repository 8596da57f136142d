#pragma once

#include "app/MainMenu.h"
#include "app/update/MessageBoxUpdateDialogs.h"
#include "desktop/FileReveal.h"
#include "playback/lyrics/DesktopLyricsWindowController.h"
#include "screens/library/ExporterMusicExport.h"
#include "screens/library/dialogs/DialogPrompt.h"
#include "screens/shared/PanelDesktopLyricsSwitch.h"

#include <QQmlEngine>

#include <memory>

class AppDelegate;
class MainWindowController;
class NowPlayingPanel;
class PlayerBar;
class PlayerEngine;
class SyncedSongMarker;

// The application's objects wired together: the delegate with every part it makes on demand, the QML
// engine, the player and the screens' neighbours. Made after the QApplication, on the main thread;
// the launch starts with delegate().finishLaunching(). Single-instance and end signals stay with the
// caller.
class AppComposition {
public:
    AppComposition();
    ~AppComposition();
    AppComposition(const AppComposition&) = delete;
    AppComposition& operator=(const AppComposition&) = delete;

    AppDelegate& delegate() { return *delegate_; }
    // The main window once the launch has made it, else null.
    MainWindowController* window() const { return window_; }

private:
    // Destroyed in the reverse order: the delegate (with the window and the receiver) first.
    MessageBoxUpdateDialogs dialogs_;
    QQmlEngine engine_;
    std::unique_ptr<PlayerEngine> player_;
    DesktopLyricsWindowController desktopLyrics_;
    PanelDesktopLyricsSwitch lyricsSwitch_;
    ExporterMusicExport musicExport_;
    std::unique_ptr<SyncedSongMarker> syncedMarker_;
    std::unique_ptr<PlayerBar> playerBar_;
    std::unique_ptr<NowPlayingPanel> nowPlaying_;
    DialogPrompt prompt_;
    FileReveal fileReveal_;
    MainWindowController* window_ = nullptr;
    MainMenu menu_;
    std::unique_ptr<AppDelegate> delegate_;
};
