// Shows the desktop-lyrics panel with a song and prints, once it is on screen:
//   shown floating=<0|1> opaque=<0|1>
// The application log goes to standard error. Exits 1 if the panel never shows within a minute.
#include "playback/engine/PlaybackSource.h"
#include "playback/lyrics/DesktopLyricsModel.h"
#include "playback/lyrics/DesktopLyricsPanel.h"
#include "playback/lyrics/DesktopLyricsSettings.h"
#include "playback/lyrics/DesktopLyricsWindowController.h"
#include "ui/UiSetup.h"

#include <QApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Links the statically built QML plugins in, so the panel's QML modules can be found without
// plugin files on disk.
Q_IMPORT_QML_PLUGIN(Tundra_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tundra_PlaybackPlugin)

namespace {

// A paused source held at 2 s of a 10 s song, with two synced lines at 1 s and 5 s, so the panel
// has a fixed song and lyrics to draw.
class StillPlayer : public PlaybackSource {
public:
    std::optional<Song> currentSong() const override {
        Song song;
        song.title = QStringLiteral("Probe");
        return song;
    }
    double currentTime() const override { return 2; }
    double duration() const override { return 10; }
    std::optional<Lyrics> lyrics() const override {
        Lyrics lyrics;
        lyrics.isSynced = true;
        lyrics.lines = {{QUuid::createUuid(), 1, QStringLiteral("one")}, {QUuid::createUuid(), 5, QStringLiteral("two")}};
        return lyrics;
    }
    bool isPlaying() const override { return false; }
    double liveCurrentTime() const override { return 2; }
};

}  // namespace

int main(int argc, char** argv) {
    // The temporary home and config folders are set before QApplication exists, so the settings
    // read and write an empty folder and not the user's.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QApplication app(argc, argv);
    ui::prepareApplication();
    StillPlayer player;
    DesktopLyricsSettings settings;
    DesktopLyricsWindowController controller(settings);
    controller.attach(player);
    controller.show();
    DesktopLyricsPanel* panel = controller.panel();
    if (!panel) return 1;

    bool reported = false;
    // frameSwapped fires for every frame, and `reported` makes sure only the first one prints. The
    // queued connection runs the lambda on the application's thread.
    QObject::connect(panel, &QQuickWindow::frameSwapped, &app, [&] {
        if (reported) return;
        reported = true;
        // If the root has no model, opaque is printed as 0.
        const auto* model = panel->rootObject()->property("model").value<DesktopLyricsModel*>();
        const bool floating = panel->flags().testFlag(Qt::WindowStaysOnTopHint);
        std::printf("shown floating=%d opaque=%d\n", floating ? 1 : 0, model && model->opaqueBackground() ? 1 : 0);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }, Qt::QueuedConnection);
    // If no frame is shown within 60000 ms, the process exits with 1.
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}
