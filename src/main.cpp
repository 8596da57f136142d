#include "app/AppDelegate.h"
#include "app/FolderReveal.h"
#include "app/MainMenu.h"
#include "app/MainWindowController.h"
#include "app/EnginePlaybackSource.h"
#include "app/QuitSignals.h"
#include "app/ReceiverHandle.h"
#include "app/SingleInstance.h"
#include "app/update/MessageBoxUpdateDialogs.h"
#include "app/update/UpdaterController.h"
#include "core/AppPaths.h"
#include "core/Localized.h"
#include "core/Log.h"
#include "export/AppleMusicExporter.h"
#include "export/SyncedSongMarker.h"
#include "platform/ProcessSetup.h"
#include "playback/DesktopLyricsSettings.h"
#include "playback/DesktopLyricsWindowController.h"
#include "playback/PlayerEngine.h"
#include "screens/ArtworkProvider.h"
#include "screens/DialogPrompt.h"
#include "screens/EngineScreenPlayer.h"
#include "screens/ExporterMusicExport.h"
#include "screens/FileReveal.h"
#include "screens/LibraryScreen.h"
#include "screens/NowPlayingPanel.h"
#include "screens/PanelDesktopLyricsSwitch.h"
#include "screens/PlayerBar.h"
#include "screens/RootScreen.h"
#include "ui/UiSetup.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QVersionNumber>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Qt would abort with a message few users read; say plainly what is missing.
bool hasDisplay() {
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY")
           || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

}  // namespace

Q_IMPORT_QML_PLUGIN(Tundra_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tundra_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Tundra_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tundra_AppPlugin)

int main(int argc, char** argv) {
    platform::ignoreSigpipe();
    if (!hasDisplay()) {
        std::fputs("tundra-music: no display to show the window on (DISPLAY is not set)\n", stderr);
        return 1;
    }
    QApplication::setOrganizationName(QStringLiteral("tundra-music"));
    QApplication::setApplicationName(QStringLiteral("tundra-music"));
    QApplication::setApplicationVersion(QStringLiteral(TUNDRA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tundra-music"));
    ui::preferX11();
    QApplication app(argc, argv);
    ui::prepareApplication();
    app.setQuitOnLastWindowClosed(false);

    QuitSignals quitSignals;  // from here on an end signal waits for the quit sequence
    std::optional<QString> relaunch;
    int code = 0;
    {
        SingleInstance instance(QDBusConnection::sessionBus(), AppPaths::supportDir());
        switch (instance.claim()) {
        case SingleInstance::Claim::first: break;
        case SingleInstance::Claim::activatedOther:
            Log::info(QStringLiteral("苔原音乐已在运行，已请它显示窗口"));
            return 0;
        case SingleInstance::Claim::lockedByOther:
            Log::info(QStringLiteral("苔原音乐已在运行（") + AppPaths::supportDir() + QStringLiteral("/tundra-music.lock）"));
            return 0;
        }

        MessageBoxUpdateDialogs dialogs;
        QQmlEngine engine;
        ui::prepareEngine(engine);
        ArtworkProvider::install(engine);
        AppDelegate* app_ = nullptr;  // set below; every part runs after it is
        std::unique_ptr<PlayerEngine> player;
        std::unique_ptr<EnginePlaybackSource> playback;
        std::unique_ptr<EngineScreenPlayer> screenPlayer;
        DesktopLyricsWindowController desktopLyrics(DesktopLyricsSettings::shared());
        PanelDesktopLyricsSwitch lyricsSwitch(DesktopLyricsSettings::shared(), desktopLyrics);
        ExporterMusicExport musicExport(AppleMusicExporter::shared());
        std::unique_ptr<SyncedSongMarker> syncedMarker;
        std::unique_ptr<PlayerBar> playerBar;
        std::unique_ptr<NowPlayingPanel> nowPlaying;
        DialogPrompt prompt;
        FileReveal fileReveal;
        MainWindowController* window = nullptr;
        MainMenu menu({
            .about = [] {
                QMessageBox::about(nullptr, localized(QStringLiteral("app.about"), localized(QStringLiteral("app.name"))),
                                   localized(QStringLiteral("app.name")) + QStringLiteral("\n")
                                       + localized(QStringLiteral("app.about_version"), QCoreApplication::applicationVersion()));
            },
            .checkForUpdates = [&app_] { app_->checkForUpdates(); },
            .quit = [&app_] { app_->quit(); },
            .window = [&window] { return window ? window->window() : nullptr; },
        });

        AppDelegate::Parts parts;
        parts.makeReceiver = ReceiverHandle::make;
        parts.makeUpdater = [&dialogs] {
            const QString programDir = QCoreApplication::applicationDirPath();
            return std::make_unique<UpdaterController>(UpdateSettings::load(UpdateSettings::pathFor(programDir)),
                                                       InstallTree::ofProgramDir(programDir),
                                                       QVersionNumber::fromString(QCoreApplication::applicationVersion()),
                                                       dialogs);
        };
        parts.revealFolder = [](const QString& folder) { FolderReveal::show(folder); };
        parts.buildMainMenu = [&menu] { menu.rebuild(); };
        parts.attachDesktopLyrics = [&] {
            player = std::make_unique<PlayerEngine>(app_->library());
            playback = std::make_unique<EnginePlaybackSource>(*player);
            screenPlayer = std::make_unique<EngineScreenPlayer>(*player);
            syncedMarker = std::make_unique<SyncedSongMarker>(AppleMusicExporter::shared(), app_->library());
            desktopLyrics.attach(*playback);
            desktopLyrics.observe();
        };
        parts.hideDesktopLyrics = [&desktopLyrics] { desktopLyrics.hide(); };
        parts.stopPlayer = [&player] {
            if (player) player->stop();
        };
        parts.makeMainWindow = [&]() -> std::unique_ptr<MainWindowHandle> {
            playerBar = std::make_unique<PlayerBar>(*screenPlayer, app_->state(), lyricsSwitch);
            nowPlaying = std::make_unique<NowPlayingPanel>(*screenPlayer, lyricsSwitch);
            auto controller = std::make_unique<MainWindowController>(engine, [&]() -> std::unique_ptr<QObject> {
                const QPointer<AppDelegate> delegate(app_);
                return std::make_unique<RootScreen>(
                    app_->state(), [delegate] { if (delegate) delegate->toggle(); },
                    [delegate] { if (delegate) delegate->openOutputDir(); }, playerBar.get(), nowPlaying.get(),
                    [&]() -> std::unique_ptr<QObject> {
                        return std::make_unique<LibraryScreen>(app_->library(), *screenPlayer, musicExport, prompt,
                                                               fileReveal);
                    });
            }, &menu);
            window = controller.get();
            return controller;
        };
        parts.exit = [](int code) { QCoreApplication::exit(code); };
        AppDelegate delegate(std::move(parts));
        app_ = &delegate;

        QObject::connect(&instance, &SingleInstance::activateRequested, &delegate, &AppDelegate::reopen);
        QObject::connect(&quitSignals, &QuitSignals::received, &delegate, &AppDelegate::quit);
        // Whatever else ends the event loop still runs the quit sequence; the delegate's end waits for it.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] {
            if (!delegate.isQuitting()) delegate.quit();
        });
        QTimer::singleShot(0, &delegate, &AppDelegate::finishLaunching);
        code = app.exec();
        relaunch = delegate.relaunchProgram();
    }
    if (relaunch) {
        // The bus name and the lock are free again: the new program becomes the instance.
        const QByteArray program = QFile::encodeName(*relaunch);
        ::execl(program.constData(), program.constData(), static_cast<char*>(nullptr));
        Log::error(QStringLiteral("无法重新启动 ") + *relaunch);
    }
    return code;
}
