// A program without a GUI plays a song through the engine: linked with --as-needed, a library the
// engine's code never calls is left out, so the GUI libraries being absent from the process proves
// that nothing of the engine needs them.
#include "playback/engine/PlayerEngine.h"

#include "library/MusicLibrary.h"
#include "support/TempHome.h"
#include "support/ToneFiles.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// The Qt libraries mapped into this process, by file name.
QStringList loadedQtLibraries() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line.mid(line.lastIndexOf('/') + 1));
        if (name.startsWith(QStringLiteral("libQt6")) && !found.contains(name)) found.append(name);
    }
    return found;
}

}  // namespace

TEST(EngineWithoutGui, PlaysASongWithNoGuiLibraryInTheProcess) {
    TempHome home;
    QTemporaryDir root;
    Song song;
    song.id = QUuid::createUuid();
    song.title = QStringLiteral("Tone");
    song.relativePath = QStringLiteral("tone.flac");
    makeToneFile(QDir(root.path()).filePath(song.relativePath), {440}, 2.0);
    MusicLibrary library(root.path());
    PlayerEngine player(library);
    player.setVolume(0);  // the shared sink stays quiet for other tests

    player.play(song, {song});
    ASSERT_TRUE(waitUntil([&] { return player.isCurrent(song) && player.liveCurrentTime() > 0.2; }));
    EXPECT_NEAR(player.duration(), 2.0, 0.05);

    // Only Qt Core, and what it needs for itself.
    const QStringList libraries = loadedQtLibraries();
    ASSERT_FALSE(libraries.isEmpty());
    for (const QString& loaded : libraries)
        EXPECT_TRUE(loaded.startsWith(QStringLiteral("libQt6Core.")) || loaded.startsWith(QStringLiteral("libQt6DBus.")) ||
                    loaded.startsWith(QStringLiteral("libQt6Test.")))
            << loaded.toStdString();
}
