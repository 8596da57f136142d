// The whole export road with our collection program, as the application runs it, checked with tools
// that are not ours: ffprobe for the audio, mutagen for the tags.
#include "ExportTestSupport.h"

#include "core/AppPaths.h"
#include "export/AppleMusicExporter.h"
#include "export/ExportFiles.h"
#include "export/SyncedSongMarker.h"
#include "library/AudioMetadata.h"
#include "library/FlacTagger.h"
#include "library/MusicLibrary.h"
#include "support/AudioFileFixtures.h"
#include "support/FlacFixture.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QtEndian>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class ExportRoadTest : public ::testing::Test {
protected:
    // Points XDG_MUSIC_DIR at the temp home's music folder, so AppPaths::libraryRoot() and the
    // default collection folder both lie inside it. The previous value is kept for the destructor.
    ExportRoadTest() {
        saved_ = qgetenv("XDG_MUSIC_DIR");
        qputenv("XDG_MUSIC_DIR", QFile::encodeName(home_.musicDir()));
        QDir().mkpath(root());
    }
    ~ExportRoadTest() override {
        // qgetenv gives a null array for an unset variable, so null means the variable is unset
        // again rather than set to empty.
        if (saved_.isNull())
            qunsetenv("XDG_MUSIC_DIR");
        else
            qputenv("XDG_MUSIC_DIR", saved_);
    }

    QString root() const { return AppPaths::libraryRoot(); }
    // The folder a default AppleMusicExporter copies into under this environment.
    QString collection() const { return home_.musicDir() + "/Tundra Music Export"; }

    // Runs our collection program directly, as the user `nobody` when asked (root passes every
    // permission check).
    ToolResult bridge(const QStringList& arguments, const QString& collectionDir = {}, bool asNobody = false) {
        // The command is setpriv with uid and gid 65534 when asked, then env, which gives the
        // program its collection folder only when one is passed, then the program and its
        // arguments. takeFirst splits off the first word as the program runTool starts.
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
    // The second line is blank, so the M4A's lyrics come out as two lines.
    writeFile(root() + "/Recordings/Artist - Song.lrc", "[00:00.50]Hello\n[00:01.00]  \n[00:01.20]World\n");
    makeMp3(root() + "/Other.mp3", 0.8);
    writeFile(root() + "/Other.lrc", "[00:00.10]Sung words\n[00:00.40]Second line\n");
    const Song flac = makeSong("Recordings/Artist - Song.flac", "Song", "Artist");
    const Song mp3 = makeSong("Other.mp3", "Other");
    // Read before the run, to show that copying into the collection leaves the library's MP3
    // unwritten even though the copy gains lyrics.
    const QByteArray mp3Bytes = readFile(root() + "/Other.mp3");

    AppleMusicExporter exporter;  // our program from libexec, the collection folder by default
    exporter.sync({flac, mp3}, root());
    ASSERT_TRUE(waitUntil([&] { return !exporter.isRunning(); }, 300'000));
    const ExportSummary summary = *exporter.summary();
    for (const ExportFailure& failure : summary.failures) ADD_FAILURE() << failure.reason.toStdString();
    EXPECT_EQ(summary.succeeded, 2);
    EXPECT_TRUE(summary.keptStagingFiles.isEmpty());
    EXPECT_TRUE(entriesOf(AppPaths::appleMusicStagingDir()).isEmpty());
    EXPECT_EQ(readFile(root() + "/Other.mp3"), mp3Bytes);  // the library's own file is not written

    const QString m4a = collection() + "/Artist - Song.m4a";  // named after the song, not the staged file
    EXPECT_EQ(entriesOf(collection()), QStringList({QFileInfo(m4a).fileName(), "Other.mp3"}));

    // The 48 kHz stereo FLAC keeps its rate, channels and length; only the codec changes to AAC.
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

    // The MP3 goes unconverted, yet its collection copy has the lyrics embedded.
    const QJsonObject mp3Tags = readTagsWithMutagen(collection() + "/Other.mp3");
    EXPECT_EQ(mp3Tags["format"].toString(), "MP3");
    EXPECT_EQ(mp3Tags["lyrics"].toString(), "Sung words\nSecond line");
}

TEST_F(ExportRoadTest, TheMarkerMarksExportedSongsInTheLibrary) {
    makeMp3(root() + "/one.mp3");
    makeMp3(root() + "/two.mp3");
    MusicLibrary library(root());
    library.start();
    ASSERT_TRUE(waitUntil([&] { return library.songs().size() == 2 && !library.isScanning(); }, 120'000));
    AppleMusicExporter exporter;
    // The marker links the exporter's summaries to the library's records; after the run, only the
    // exported song has a sync time.
    SyncedSongMarker marker(exporter, library);

    exporter.sync({library.songs()[0]}, root());
    ASSERT_TRUE(waitUntil([&] { return !exporter.isRunning(); }, 300'000));
    ASSERT_EQ(exporter.summary()->succeeded, 1);
    EXPECT_TRUE(library.songs()[0].appleMusicSyncedAt.has_value());
    EXPECT_FALSE(library.songs()[1].appleMusicSyncedAt.has_value());

    // A run that exports nothing marks nothing.
    exporter.clearSummary();
    // The first song is now marked, so this run skips it and exports nothing.
    exporter.sync({library.songs()[0]}, root());  // skipped now
    ASSERT_TRUE(waitUntil([&] { return !exporter.isRunning(); }, 300'000));
    EXPECT_EQ(exporter.summary()->skipped, 1);
    EXPECT_FALSE(library.songs()[1].appleMusicSyncedAt.has_value());
    library.shutdown();
}

TEST_F(ExportRoadTest, TheCollectionProgramNeverReplacesAFile) {
    makeMp3(home_.path() + "/in/Song.mp3");
    const QString source = home_.path() + "/in/Song.mp3";
    const QString folder = home_.path() + "/music collection/";
    // The second call with the same source must not overwrite Song.mp3, and gets the next free
    // name instead.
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
        // Both refusals exit non-zero but not 77, which is kept for a missing permission, and
        // their messages name the application's own folder.
        const ToolResult refused = bridge({source, ""}, folder);
        EXPECT_NE(refused.exitCode, 0);
        EXPECT_NE(refused.exitCode, 77);
        EXPECT_TRUE(refused.errors.contains("application's own folder")) << refused.errors.toStdString();
        EXPECT_FALSE(QFile::exists(folder + "/Song.mp3"));
    }

    // Lyrics that cannot be embedded: no copy, not even a hidden one, is left.
    const QString folder = home_.path() + "/collection";
    // Not a FLAC but given lyrics: embedding fails with exit 1, and the working copy is removed
    // too.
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
    // Owner and others may read and enter the locked folder, but no one may write to it. The home,
    // the in folder and the source are opened to others so that nobody can still reach the source.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(home_.path(), QFile::permissions(home_.path()) | QFile::ExeOther | QFile::ReadOther);
    QFile::setPermissions(source, QFile::permissions(source) | QFile::ReadOther);
    QFile::setPermissions(home_.path() + "/in", QFile::permissions(home_.path() + "/in") | QFile::ExeOther);
    // Only under root does the test switch to nobody; an ordinary test user already lacks write
    // permission on the folder.
    const bool root = ::geteuid() == 0;
    // Writing into the locked folder and creating a folder under it must both end with status 77
    // and leave the folder empty.
    for (const QString& target : {locked, locked + "/new"}) {
        const ToolResult denied = bridge({source, ""}, target, root);
        EXPECT_EQ(denied.exitCode, 77) << denied.errors.toStdString();
        EXPECT_TRUE(denied.errors.contains("not permitted"));
    }
    EXPECT_TRUE(entriesOf(locked).isEmpty());
}

namespace {

// The body of the first RIFF chunk with this id at the top level of a WAV file, or empty.
QByteArray riffChunk(const QByteArray& wav, const QByteArray& id) {
    // Top-level chunks start after the 12-byte RIFF header. Each is a 4-byte id, a 4-byte
    // little-endian size and a body padded to even length, so a chunk of size 5 moves on by 8 + 5
    // + 1 = 14 bytes. The result includes the 8-byte header, and the at + 8 check stops at a
    // truncated header.
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const quint32 size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        if (wav.mid(at, 4) == id) return wav.mid(at, 8 + size);
        at += 8 + size + (size & 1);
    }
    return {};
}

// A WAV file whose INFO text is Windows-1252, as older Western taggers write it.
void makeLatinOneWav(const QString& path) {
    // -map_metadata -1 and +bitexact keep ffmpeg's own metadata out, so the LIST chunk added below
    // is the file's only text.
    runToolOrFail("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5", "-c:a",
                             "pcm_s16le", "-map_metadata", "-1", "-fflags", "+bitexact", path});
    // Each field is an id, a size that counts the text and its NUL, and a body padded to even
    // length: 4 bytes of text give size 5 and a 6-byte body.
    const auto field = [](const char* id, const QByteArray& text) {
        QByteArray body = text + '\0';
        if (body.size() & 1) body += '\0';
        QByteArray chunk(id, 4);
        chunk.resize(8);
        qToLittleEndian<quint32>(quint32(text.size() + 1), chunk.data() + 4);
        return chunk + body;
    };
    const QByteArray info = "INFO" + field("INAM", "Caf\xE9 \xE0 M\xFCnchen") + field("IART", "Bj\xF6rk \x93Quoted\x94");
    // The LIST size covers "INFO" and its fields. After appending, the RIFF size at offset 4 is
    // set to the file length minus 8, so readers see the new chunk.
    QByteArray list("LIST\0\0\0\0", 8);
    qToLittleEndian<quint32>(quint32(info.size()), list.data() + 4);
    QByteArray wav = readFile(path) + list + info;
    qToLittleEndian<quint32>(quint32(wav.size() - 8), wav.data() + 4);
    writeFile(path, wav);
}

}  // namespace

TEST_F(ExportRoadTest, HiResFlacsAndPictureCoversReachTheCollection) {
    // A GIF cover written by our own tagger: typed as what it is, so other readers see it.
    makeFlac(root() + "/Hi - Res.flac", 0.6, 192000, 2, "Hi", "Res");
    // The tagger writes a GIF cover, which mutagen and ffprobe must both see as GIF before the
    // export.
    FlacTagger::write(TrackInfo{"Res", "Hi", "Album", {}, {}, gifBytes()}, root() + "/Hi - Res.flac");
    EXPECT_EQ(readTagsWithMutagen(root() + "/Hi - Res.flac")["coverMime"].toString(), "image/gif");
    EXPECT_EQ(probeCover(root() + "/Hi - Res.flac"), "gif");
    // 176.4 kHz mono, a second rate above what AAC takes.
    makeFlac(root() + "/Wide.flac", 0.6, 176400, 1, "Wide");

    AppleMusicExporter exporter;
    exporter.sync({makeSong("Hi - Res.flac", "Hi", "Res"), makeSong("Wide.flac", "Wide")}, root());
    ASSERT_TRUE(waitUntil([&] { return !exporter.isRunning(); }, 300'000));
    for (const ExportFailure& failure : exporter.summary()->failures) ADD_FAILURE() << failure.reason.toStdString();
    EXPECT_EQ(exporter.summary()->succeeded, 2);
    EXPECT_EQ(entriesOf(collection()), QStringList({"Hi - Res.m4a", "Wide.m4a"}));

    for (const QString name : {"Hi - Res.m4a", "Wide.m4a"}) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject stream = probe(collection() + "/" + name);
        EXPECT_EQ(stream["codec_name"].toString(), "aac");
        EXPECT_EQ(stream["sample_rate"].toInt(), 96000);  // the nearest rate the AAC encoder takes
        EXPECT_NEAR(stream["duration"].toDouble(), 0.6, 0.05);
        EXPECT_NEAR(readTagsWithMutagen(collection() + "/" + name)["duration"].toDouble(), 0.6, 0.05);
    }
    // The M4A cover atom holds JPEG or PNG only: the GIF arrives as a PNG.
    EXPECT_EQ(probeCover(collection() + "/Hi - Res.m4a"), "png");
    EXPECT_EQ(readTagsWithMutagen(collection() + "/Hi - Res.m4a")["coverMime"].toString(), "image/png");
}

TEST_F(ExportRoadTest, ALatinOneWavKeepsItsInfoTextAndTakesItsLyrics) {
    makeLatinOneWav(root() + "/Old.wav");
    writeFile(root() + "/Old.lrc", "[00:00.10]Sung words\n");
    // Read before the export, to compare byte for byte with the collection copy.
    const QByteArray list = riffChunk(readFile(root() + "/Old.wav"), "LIST");
    ASSERT_FALSE(list.isEmpty());

    AppleMusicExporter exporter;
    exporter.sync({makeSong("Old.wav", "Old")}, root());
    ASSERT_TRUE(waitUntil([&] { return !exporter.isRunning(); }, 300'000));
    for (const ExportFailure& failure : exporter.summary()->failures) ADD_FAILURE() << failure.reason.toStdString();
    // The WAV is copied, not converted, so it keeps its name and chunks while the copy gains
    // lyrics.
    const QString copy = collection() + "/Old.wav";
    ASSERT_TRUE(QFile::exists(copy));

    EXPECT_EQ(riffChunk(readFile(copy), "LIST"), list);  // byte for byte
    EXPECT_NEAR(probe(copy)["duration"].toDouble(), 0.5, 0.05);
    EXPECT_EQ(readTagsWithMutagen(copy)["lyrics"].toString(), "Sung words");
    // AudioMetadata must decode the copy's Windows-1252 INFO text into the expected Unicode
    // strings.
    const AudioMetadata::Info info = AudioMetadata::read(copy);
    EXPECT_NEAR(info.duration, 0.5, 0.05);
    EXPECT_EQ(info.title, QString::fromUtf8("Café à München"));
    EXPECT_EQ(info.artist, QString::fromUtf8("Björk “Quoted”"));
}

TEST_F(ExportRoadTest, SongsWhoseFormatHoldsNoLyricsGoWithoutThem) {
    // An ADTS AAC file and a CAF file each get a lyrics file beside them, but neither format can
    // hold lyrics.
    for (const auto& [name, codec] : {std::pair{"Adts.aac", "aac"}, std::pair{"Core.caf", "pcm_s16le"}}) {
        runToolOrFail("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.4", "-c:a", codec,
                                 root() + "/" + name});
        writeFile(root() + "/" + QString(name).chopped(4) + ".lrc", "[00:00.10]Words\n");
    }
    const QByteArray aac = readFile(root() + "/Adts.aac");

    AppleMusicExporter exporter;
    exporter.sync({makeSong("Adts.aac", "ADTS song"), makeSong("Core.caf", "CAF song")}, root());
    ASSERT_TRUE(waitUntil([&] { return !exporter.isRunning(); }, 300'000));
    const ExportSummary summary = *exporter.summary();
    for (const ExportFailure& failure : summary.failures) ADD_FAILURE() << failure.reason.toStdString();
    EXPECT_EQ(summary.succeeded, 2);
    // Both are exported without lyrics and named by display title in lyricsLeftOut; the AAC copy
    // is byte for byte the library file, and nothing stays staged.
    EXPECT_EQ(summary.lyricsLeftOut, QStringList({"ADTS song", "CAF song"}));
    EXPECT_EQ(entriesOf(collection()), QStringList({"Adts.aac", "Core.caf"}));
    EXPECT_EQ(readFile(collection() + "/Adts.aac"), aac);
    EXPECT_TRUE(entriesOf(AppPaths::appleMusicStagingDir()).isEmpty());
}

TEST_F(ExportRoadTest, NamesAtTheFileSystemsLimitAreExported) {
    const QString base = QString(125, QChar(0xE9));  // 250 bytes in UTF-8, 255 with ".flac"
    makeFlac(root() + "/" + base + ".flac", 0.3, 44100, 2, "Long");
    const Song song = makeSong(base + ".flac", "Long");

    AppleMusicExporter exporter;
    for (int run = 0; run < 2; ++run) {  // the second copy's name is taken: " (2)" must still fit
        exporter.sync({song}, root());
        ASSERT_TRUE(waitUntil([&] { return !exporter.isRunning(); }, 300'000));
        for (const ExportFailure& failure : exporter.summary()->failures) ADD_FAILURE() << failure.reason.toStdString();
    }
    const QStringList names = entriesOf(collection());
    // With ".m4a" the first name takes 254 bytes, so adding " (2)" would make 258. The second name
    // must be shortened to fit within 255, and both copies must exist.
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names.contains(base + ".m4a"));
    for (const QString& name : names) EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_TRUE(entriesOf(AppPaths::appleMusicStagingDir()).isEmpty());
}

TEST_F(ExportRoadTest, NothingIsLeftInTheCollectionAfterAFullKilledOrRefusedCopy) {
    // A small tmpfs of our own in a private mount namespace: full at 512 KiB, read-only on request.
    const QString big = home_.path() + "/in/Big.mp3";
    writeFile(big, QByteArray(1024 * 1024, 'x'));
    makeMp3(home_.path() + "/in/Small.mp3");
    const QByteArray script = R"sh(
dir=$1 bridge=$2 big=$3 small=$4
export TUNDRA_MUSIC_COLLECTION_DIR=$dir
mkdir -p "$dir" && mount -t tmpfs -o size=512k tmpfs "$dir" || exit 99
list() { echo "$1:$(cd "$dir" && ls -A | sort | tr '\n' ' ')"; }
"$bridge" "$big" "" >/dev/null 2>&1; echo "full status:$?"; list full
# Killed mid-copy (the file-size limit's signal): its hidden copy stays until the next run, which
# leaves alone a hidden copy that a running program still holds.
(ulimit -c 0 -f 64; exec "$bridge" "$big" "") >/dev/null 2>&1; echo "killed status:$?"
ls -A "$dir" | grep -c '^\.tundra-music-' | sed 's/^/killed leftovers:/'
touch "$dir/.tundra-music-HELD00.mp3"
flock "$dir/.tundra-music-HELD00.mp3" sleep 60 & holder=$!
until ! flock -n "$dir/.tundra-music-HELD00.mp3" true; do sleep 0.05; done
"$bridge" "$small" "" >/dev/null; echo "next status:$?"; list next
kill $holder
mount -t tmpfs -o ro,size=64k tmpfs "$dir" || exit 99
"$bridge" "$small" "" >/dev/null 2>&1; echo "refused status:$?"; list refused
)sh";
    const QString dir = home_.path() + "/collection";
    // unshare gives the script its own mount namespace with private propagation, so the tmpfs
    // mounts are not seen outside and end with it. "_" fills $0 and the four paths become $1 to
    // $4; bash's ulimit -f counts 1024-byte blocks.
    const ToolResult result = runTool("unshare", {"--mount", "--propagation", "private", "bash", "-c", script, "_",
                                                  dir, TUNDRA_MUSIC_APP_BRIDGE, big, home_.path() + "/in/Small.mp3"});
    // The script exits 99 when a mount fails. Its steps are checked through the lines it prints.
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QStringList lines = QString::fromUtf8(result.output).split('\n', Qt::SkipEmptyParts);
    // A full tmpfs gives status 1 and leaves nothing. The file-size limit kills the copy with 153,
    // which is 128 plus the signal number, and leaves one hidden copy. The next run clears it but
    // keeps the held copy. A read-only tmpfs gives 77 and an empty listing. Each listing ends in
    // the space that tr leaves.
    EXPECT_EQ(lines, QStringList({"full status:1", "full:", "killed status:153", "killed leftovers:1", "next status:0",
                                  "next:.tundra-music-HELD00.mp3 Small.mp3 ", "refused status:77", "refused:"}))
        << result.errors.toStdString();
}
