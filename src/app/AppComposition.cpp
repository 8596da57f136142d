/*
 * Builds the application's object graph. The constructor prepares the QML engine and fills
 * AppDelegate::Parts with factories and actions that capture this composition. It then hands them
 * to the delegate, which calls them later on demand. The lambdas reach delegate_, player_ and the
 * screens through this, so they need the composition alive whenever the delegate runs them.
 */
#include "app/AppComposition.h"

#include "app/AboutBox.h"
#include "app/AppDelegate.h"
#include "app/MainWindowController.h"
#include "app/ReceiverHandle.h"
#include "app/update/UpdaterController.h"
#include "core/Localized.h"
#include "export/AppleMusicExporter.h"
#include "export/SyncedSongMarker.h"
#include "playback/engine/PlayerEngine.h"
#include "playback/lyrics/DesktopLyricsSettings.h"
#include "screens/library/LibraryScreen.h"
#include "screens/now_playing/NowPlayingPanel.h"
#include "screens/player_bar/PlayerBar.h"
#include "screens/root/RootScreen.h"
#include "screens/shared/ArtworkProvider.h"
#include "ui/UiSetup.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVersionNumber>

// desktopLyrics_ is declared before lyricsSwitch_, so it is constructed before the switch that is
// given it. The menu actions use delegate_, which is assigned only at the end of this constructor.
AppComposition::AppComposition()
    : desktopLyrics_(DesktopLyricsSettings::shared()),
      lyricsSwitch_(DesktopLyricsSettings::shared(), desktopLyrics_),
      musicExport_(AppleMusicExporter::shared()),
      menu_({
          .about = [] { AboutBox::show(); },
          .checkForUpdates = [this] { delegate_->checkForUpdates(); },
          .quit = [this] { delegate_->quit(); },
          .window = [this] { return window_ ? window_->window() : nullptr; },
      }) {
    // The engine gets its setup and the artwork provider before any screen is made on it.
    ui::prepareEngine(engine_);
    ArtworkProvider::install(engine_);

    // Every part runs after the delegate exists.
    AppDelegate::Parts parts;
    parts.makeReceiver = ReceiverHandle::make;
    parts.makeUpdater = [this] {
        const QString programDir = QCoreApplication::applicationDirPath();
        // Settings and the install tree are found relative to the executable's folder. The running
        // version comes from the application version string.
        return std::make_unique<UpdaterController>(UpdateSettings::load(UpdateSettings::pathFor(programDir)),
                                                   InstallTree::ofProgramDir(programDir),
                                                   QVersionNumber::fromString(QCoreApplication::applicationVersion()),
                                                   dialogs_);
    };
    parts.revealFolder = [this](const QString& folder) { fileReveal_.reveal({folder}); };
    parts.buildMainMenu = [this] { menu_.rebuild(); };
    parts.makePlayer = [this] {
        // makePlayer must run before makeMainWindow, which dereferences player_, and
        // finishLaunching calls them in that order.
        player_ = std::make_unique<PlayerEngine>(delegate_->library());
        syncedMarker_ = std::make_unique<SyncedSongMarker>(AppleMusicExporter::shared(), delegate_->library());
        desktopLyrics_.attach(*player_);
    };
    parts.hideDesktopLyrics = [this] { desktopLyrics_.hide(); };
    parts.stopPlayer = [this] {
        // player_ may not exist yet if quit comes before the launch has made it.
        if (player_) player_->stop();
    };
    parts.makeMainWindow = [this]() -> std::unique_ptr<MainWindowHandle> {
        // The bar and the panel are owned here, and the root screen gets raw pointers to them.
        playerBar_ = std::make_unique<PlayerBar>(*player_, delegate_->state(), lyricsSwitch_);
        nowPlaying_ = std::make_unique<NowPlayingPanel>(*player_, lyricsSwitch_);
        auto controller = std::make_unique<MainWindowController>(
            engine_,
            [this]() -> std::unique_ptr<QObject> {
                // The QPointer turns null once the delegate is destroyed, so the root screen's
                // toggle and open callbacks then do nothing instead of calling into it.
                const QPointer<AppDelegate> delegate(delegate_.get());
                return std::make_unique<RootScreen>(
                    delegate_->state(),
                    [delegate] {
                        if (delegate) delegate->toggle();
                    },
                    [delegate] {
                        if (delegate) delegate->openOutputDir();
                    },
                    playerBar_.get(), nowPlaying_.get(),
                    [this]() -> std::unique_ptr<QObject> {
                        // The library screen is made only when the root screen calls this factory,
                        // by which time player_ exists.
                        return std::make_unique<LibraryScreen>(delegate_->library(), *player_, musicExport_, prompt_,
                                                               fileReveal_);
                    });
            },
            &menu_);
        // This pointer does not own the controller; the delegate does. The menu's window action
        // reads it.
        window_ = controller.get();
        return controller;
    };
    parts.exit = [](int code) { QCoreApplication::exit(code); };
    delegate_ = std::make_unique<AppDelegate>(std::move(parts));
    // This runs after the delegate exists, like the parts.
    AppleMusicExporter::shared().clearLeftovers();  // of an export that a kill ended
}

AppComposition::~AppComposition() = default;
