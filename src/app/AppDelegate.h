#pragma once

#include "core/AppState.h"
#include "library/MusicLibrary.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

class MainWindowHandle;
class ReceiverHandle;
class UpdaterController;

// The application's long-lived objects and its three moments: the launch, the record screen's start,
// stop and folder reveal with the reopen, and the quit. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // What the application wires in; every part is made on first use. Tests give fakes. The receiver
    // and the updater are always given; any other hook left empty is a step that does nothing.
    struct Parts {
        std::function<std::unique_ptr<ReceiverHandle>(AppState&, MusicLibrary&)> makeReceiver;  // required
        std::function<std::unique_ptr<UpdaterController>()> makeUpdater;                        // required
        std::function<std::unique_ptr<MainWindowHandle>()> makeMainWindow;
        std::function<void()> buildMainMenu;
        std::function<void()> makePlayer;  // the local player, shown in the desktop lyrics
        std::function<void()> hideDesktopLyrics;
        std::function<void()> stopPlayer;
        std::function<void(const QString& folder)> revealFolder;
        std::function<void(int code)> exit;  // ends the event loop
    };

    explicit AppDelegate(Parts parts, QObject* parent = nullptr);
    ~AppDelegate() override;

    AppState& state() { return state_; }
    MusicLibrary& library() { return library_; }

    // The launch, in its fixed order: folders, log, first line, menu, language observer, library,
    // desktop lyrics, window, updater.
    void finishLaunching();

    // The record screen's two actions.
    void toggle();
    void openOutputDir();

    // A second launch, or the user asking for the application again: shows the window when it is not on
    // the screen (closed or minimised).
    void reopen();

    // The menu's Quit and the end signals. Logs, hides the window, stops playback and the receiver
    // (blocking at most 2 s), then waits for the last tracks to be saved with the event loop still
    // running, and ends it with status 0. Asked again meanwhile, it only says it is still saving.
    void quit();
    bool isQuitting() const { return quitting_; }

    // The menu's update command.
    void checkForUpdates();
    UpdaterController& updater();  // made at launch

    // Set once an update was swapped in: the program to start after this process has ended.
    const std::optional<QString>& relaunchProgram() const { return relaunchProgram_; }

    static constexpr double receiverStopLimitSeconds = 2.0;

private:
    ReceiverHandle& receiver();
    MainWindowHandle* mainWindow();
    void languageDidChange();
    void finishQuit();

    Parts parts_;
    AppState state_;
    MusicLibrary library_;
    std::unique_ptr<ReceiverHandle> receiver_;
    std::unique_ptr<UpdaterController> updater_;
    std::unique_ptr<MainWindowHandle> mainWindow_;
    bool quitting_ = false;
    std::thread finisher_;
    std::optional<QString> relaunchProgram_;
};
