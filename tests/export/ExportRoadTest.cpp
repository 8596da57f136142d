// The whole export road with our collection program, as the application runs it, checked with tools
// that are not ours: ffprobe for the audio, mutagen for the tags.
#include "ExportTestSupport.h"

#include "core/AppPaths.h"
#include "export/AppleMusicExporter.h"
#include "export/ExportFiles.h"
#include "export/SyncedSongMarker.h"
#include "library/AudioFileFixtures.h"
#include "library/FlacFixture.h"
#include "library/MusicLibrary.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class ExportRoadTest : public ::testing::Test {
protected:
    ExportRoadTest() {
        saved_ = qgetenv("XDG_MUSIC_DIR");
        qputenv("XDG_MUSIC_DIR", QFile::encodeName(home_.musicDir()));
        QDir().mkpath(root());
    }
    ~ExportRoadTest() override {
        if (saved_.isNull())
            qunsetenv("XDG_MUSIC_DIR");
        else
            qputenv("XDG_MUSIC_DIR", saved_);
    }

    QString root() const { return AppPaths::libraryRoot(); }
    QString collection() const { return home_.musicDir() + "/Tundra Music Export"; }

    // Runs our collection program directly, as the user `nobody` when asked (root passes every
    // permission check).
    ToolResult bridge(const QStringList& arguments, const QString& collectionDir = {}, bool asNobody = false) {
        QStringList command;
        if (asNobody) command << "setpriv" << "--reuid=65534" << "--regid=65534" << "--clear-groups" << "--";
        command << "env";
        if (!collectionDir.isEmpty()) command << "TUNDRA_MUSIC_COLLECTION_DIR=" + collectionDir;
        command << TUNDRA_MUSIC_APP_BRIDGE << arguments;
        const QString program = command.takeFirst();
        return runTool(program, command);
    }

    TempHome home_;
    QByteArray saved_;
};

}  // namespace

TEST_F(ExportRoadTest, SongsReachTheCollectionConvertedAndTagged) {
    const QByteArray cover = makeJpeg(home_.path());
    makeFlac(root() + "/Recordings/Artist - Song.flac", 1.5, 48000, 2, "Song", "Artist", "Album", cover);
    writeFile(root() + "/Recordings/Artist - Song.lrc", "[00:00.50]Hello\n[00:01.00]  \n[00:01.20]World\n");
    makeMp3(root() + "/Other.mp3", 0.8);
    writeFile(root() + "/Other.lrc", "[00:00.10]Sung words\n[00:00.40]Second line\n");
    const Song flac = makeSong("Recordings/Artist - Song.flac", "Song", "Artist");
    const Song mp3 = makeSong("Other.mp3", "Other");
    const QByteArray mp3Bytes = readFile(root() + "/Other.mp3");

    AppleMusicExporter exporter;  // our program from libexec, the collection folder by default
    exporter.sync({flac, mp3}, root());
    ASSERT_TRUE(runUntil([&] { return !exporter.isRunning(); }, 300'000));
    const ExportSummary summary = *exporter.summary();
    for (const ExportFailure& failure : summary.failures) ADD_FAILURE() << failure.reason.toStdString();
    EXPECT_EQ(summary.succeeded, 2);
    EXPECT_TRUE(summary.keptStagingFiles.isEmpty());
    EXPECT_TRUE(entriesOf(AppPaths::appleMusicStagingDir()).isEmpty());
    EXPECT_EQ(readFile(root() + "/Other.mp3"), mp3Bytes);  // the library's own file is not written

    const QString m4a = collection() + "/" + QFileInfo(ExportFiles::stagingPath(flac, "m4a", "/")).fileName();
    EXPECT_EQ(entriesOf(collection()), QStringList({QFileInfo(m4a).fileName(), "Other.mp3"}));

    const QJsonObject stream = probe(m4a);
    EXPECT_EQ(stream["codec_name"].toString(), "aac");
    EXPECT_TRUE(stream["format_name"].toString().contains("m4a"));
    EXPECT_EQ(stream["sample_rate"].toInt(), 48000);
    EXPECT_EQ(stream["channels"].toInt(), 2);
    EXPECT_NEAR(stream["duration"].toDouble(), 1.5, 0.05);

    const QJsonObject tags = readTagsWithMutagen(m4a);
    EXPECT_EQ(tags["title"].toString(), "Song");
    EXPECT_EQ(tags["artist"].toString(), "Artist");
    EXPECT_EQ(tags["album"].toString(), "Album");
    EXPECT_EQ(tags["lyrics"].toString(), "Hello\nWorld");
    EXPECT_EQ(QByteArray::fromBase64(tags["cover"].toString().toLatin1()), cover);

    const QJsonObject mp3Tags = readTagsWithMutagen(collection() + "/Other.mp3");
    EXPECT_EQ(mp3Tags["format"].toString(), "MP3");
    EXPECT_EQ(mp3Tags["lyrics"].toString(), "Sung words\nSecond line");
}

TEST_F(ExportRoadTest, TheMarkerMarksExportedSongsInTheLibrary) {
    makeMp3(root() + "/one.mp3");
    makeMp3(root() + "/two.mp3");
    MusicLibrary library(root());
    library.start();
    ASSERT_TRUE(runUntil([&] { return library.songs().size() == 2 && !library.isScanning(); }, 120'000));
    AppleMusicExporter exporter;
    SyncedSongMarker marker(exporter, library);

    exporter.sync({library.songs()[0]}, root());
    ASSERT_TRUE(runUntil([&] { return !exporter.isRunning(); }, 300'000));
    ASSERT_EQ(exporter.summary()->succeeded, 1);
    EXPECT_TRUE(library.songs()[0].appleMusicSyncedAt.has_value());
    EXPECT_FALSE(library.songs()[1].appleMusicSyncedAt.has_value());

    // A run that exports nothing marks nothing.
    exporter.clearSummary();
    exporter.sync({library.songs()[0]}, root());  // skipped now
    ASSERT_TRUE(runUntil([&] { return !exporter.isRunning(); }, 300'000));
    EXPECT_EQ(exporter.summary()->skipped, 1);
    EXPECT_FALSE(library.songs()[1].appleMusicSyncedAt.has_value());
    library.shutdown();
}

TEST_F(ExportRoadTest, TheCollectionProgramNeverReplacesAFile) {
    makeMp3(home_.path() + "/in/Song.mp3");
    const QString source = home_.path() + "/in/Song.mp3";
    const QString folder = home_.path() + "/music collection/";
    const ToolResult first = bridge({source, ""}, folder);
    const ToolResult second = bridge({source, ""}, folder);
    ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
    ASSERT_EQ(second.exitCode, 0) << second.errors.toStdString();
    EXPECT_EQ(first.output, (folder + "Song.mp3\n").toUtf8());  // as built: the folder as given
    EXPECT_EQ(second.output, (folder + "Song (2).mp3\n").toUtf8());
    EXPECT_EQ(readFile(folder + "Song (2).mp3"), readFile(source));
    EXPECT_EQ(entriesOf(folder), QStringList({"Song (2).mp3", "Song.mp3"}));
}

TEST_F(ExportRoadTest, TheCollectionProgramFailsCleanly) {
    makeMp3(home_.path() + "/in/Song.mp3");
    const QString source = home_.path() + "/in/Song.mp3";
    const QString lyrics = home_.path() + "/in/lyrics.txt";
    writeFile(lyrics, "words");
    writeFile(home_.path() + "/in/broken.flac", "no audio in here");

    // Never into the library folder or the staging folder.
    for (const QString& folder : {root(), AppPaths::appleMusicStagingDir() + "/inner"}) {
        const ToolResult refused = bridge({source, ""}, folder);
        EXPECT_NE(refused.exitCode, 0);
        EXPECT_NE(refused.exitCode, 77);
        EXPECT_TRUE(refused.errors.contains("application's own folder")) << refused.errors.toStdString();
        EXPECT_FALSE(QFile::exists(folder + "/Song.mp3"));
    }

    // Lyrics that cannot be embedded: no copy, not even a hidden one, is left.
    const QString folder = home_.path() + "/collection";
    const ToolResult broken = bridge({home_.path() + "/in/broken.flac", lyrics}, folder);
    EXPECT_EQ(broken.exitCode, 1) << broken.errors.toStdString();
    EXPECT_FALSE(broken.errors.isEmpty());
    EXPECT_TRUE(entriesOf(folder).isEmpty());

    const ToolResult missing = bridge({home_.path() + "/in/absent.mp3", ""}, folder);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.errors.contains("absent.mp3"));

    // A folder it may not create or write.
    const QString locked = home_.path() + "/locked";
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(home_.path(), QFile::permissions(home_.path()) | QFile::ExeOther | QFile::ReadOther);
    QFile::setPermissions(source, QFile::permissions(source) | QFile::ReadOther);
    QFile::setPermissions(home_.path() + "/in", QFile::permissions(home_.path() + "/in") | QFile::ExeOther);
    const bool root = ::geteuid() == 0;
    for (const QString& target : {locked, locked + "/new"}) {
        const ToolResult denied = bridge({source, ""}, target, root);
        EXPECT_EQ(denied.exitCode, 77) << denied.errors.toStdString();
        EXPECT_TRUE(denied.errors.contains("not permitted"));
    }
    EXPECT_TRUE(entriesOf(locked).isEmpty());
}
