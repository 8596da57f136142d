/*
 * Tests SegmentEncodeJob, which turns a raw PCM segment with an optional track and lyrics into a
 * FLAC song in the recordings library. It also writes a .lrc beside the song when lyrics are not
 * empty. The fixture logs to a file in a temporary home so each test can check the log text, and
 * writes segments under segments/. On success the segment and its track record are removed, and an
 * empty segment is removed with no song. A failed encode keeps both the segment and its record.
 */
#include "core/Log.h"
#include "library/AudioMetadata.h"
#include "receiver/recording/RecordingLibrary.h"
#include "receiver/recording/SegmentEncodeJob.h"
#include "receiver/recording/SegmentTrackRecord.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

namespace {

// Each frame is two 4-byte samples, 8 bytes, so 4410 frames make 35,280 bytes. The shift by 8
// leaves each sample's low byte zero.
QByteArray pcmFrames(int frames) {
    QByteArray bytes(frames * 8, Qt::Uninitialized);
    for (int i = 0; i < frames * 2; ++i) {
        const qint32 sample = (i * 7919) << 8;
        std::memcpy(bytes.data() + i * 4, &sample, 4);
    }
    return bytes;
}

class SegmentEncode : public ::testing::Test {
protected:
    void SetUp() override { Log::startFileLogging(home.path() + "/app.log"); }

    QString segment(const QString& name, const QByteArray& bytes) {
        const QString path = home.path() + "/segments/" + name;
        writeFile(path, bytes);
        return path;
    }
    QString recordings() const { return home.path() + "/Music/tundra-music/Recordings"; }
    QStringList saved() const { return QDir(recordings()).entryList(QDir::Files, QDir::Name); }
    QByteArray log() const { return readFile(home.path() + "/app.log"); }

    TempHome home;
    // Rooted at the folder that recordings() returns, so saved() lists exactly what the library
    // wrote.
    RecordingLibrary library{home.path() + "/Music/tundra-music/Recordings"};
};

TrackInfo track(const QString& artist, const QString& title) {
    TrackInfo t;
    t.artist = artist;
    t.title = title;
    t.album = "Album";
    return t;
}

}  // namespace

TEST_F(SegmentEncode, ATrackBecomesATaggedSongWithItsLyrics) {
    const QString pcm = segment("segment-0003.pcm", pcmFrames(4410));
    ASSERT_TRUE(SegmentTrackRecord::write(pcm, track("Artist", "Title")));
    const QString lrc = "[00:01.00]One\n[00:02.00]Two";
    ASSERT_TRUE(SegmentEncodeJob::run(pcm, track("Artist", "Title"), lrc, library));
    EXPECT_FALSE(QFile::exists(pcm));
    EXPECT_FALSE(QFile::exists(SegmentTrackRecord::pathFor(pcm))) << "the track record goes with the segment";
    EXPECT_EQ(saved(), (QStringList{"Artist - Title.flac", "Artist - Title.lrc"}));
    EXPECT_EQ(readFile(recordings() + "/Artist - Title.lrc"), lrc.toUtf8());
    const auto info = AudioMetadata::read(recordings() + "/Artist - Title.flac");
    EXPECT_EQ(info.title, "Title");
    EXPECT_EQ(info.artist, "Artist");
    EXPECT_TRUE(log().contains("INFO 已保存歌词: Artist - Title.lrc\n"));
    // The logged frame count is the 4410 that pcmFrames wrote.
    EXPECT_TRUE(log().contains("INFO 已保存: " + (recordings() + "/Artist - Title.flac").toUtf8() + "（4410 帧）\n"));
}

TEST_F(SegmentEncode, NamesFollowTheTrackOrTheSegmentNumberAndNeverOverwrite) {
    // Without a track, or with empty artist and title, the name falls back to track- plus the
    // segment number, or to track-odd for odd.pcm. A second A - B gets (2). QDir::Name sorts the
    // space before the dot, so A - B (2).flac lists first.
    ASSERT_TRUE(SegmentEncodeJob::run(segment("segment-0007.pcm", pcmFrames(100)), std::nullopt, std::nullopt, library));
    ASSERT_TRUE(SegmentEncodeJob::run(segment("segment-0008.pcm", pcmFrames(100)), track("", ""), QString(), library));
    ASSERT_TRUE(SegmentEncodeJob::run(segment("segment-0009.pcm", pcmFrames(100)), track("A", "B"), std::nullopt, library));
    ASSERT_TRUE(SegmentEncodeJob::run(segment("segment-0010.pcm", pcmFrames(100)), track("A", "B"), std::nullopt, library));
    ASSERT_TRUE(SegmentEncodeJob::run(segment("odd.pcm", pcmFrames(100)), std::nullopt, std::nullopt, library));
    EXPECT_EQ(saved(), (QStringList{"A - B (2).flac", "A - B.flac", "track-0007.flac", "track-0008.flac",
                                    "track-odd.flac"}));  // empty lyrics write no sidecar
    // Neither empty nor absent lyrics write a sidecar, so nothing about saved lyrics is logged.
    EXPECT_FALSE(log().contains("已保存歌词"));
}

TEST_F(SegmentEncode, AnEmptySegmentIsDroppedWithoutASong) {
    const QString pcm = segment("segment-0001.pcm", {});
    EXPECT_FALSE(SegmentEncodeJob::run(pcm, track("A", "B"), std::nullopt, library));
    EXPECT_FALSE(QFile::exists(pcm));
    EXPECT_TRUE(saved().isEmpty());
    EXPECT_TRUE(log().contains("INFO 空录音段，跳过: segment-0001.pcm\n"));
}

TEST_F(SegmentEncode, AFailedEncodeKeepsTheRecordingAndLeavesNoSong) {
    // A plain file at the recordings path stops the library from making its folder, so the encode
    // fails.
    writeFile(recordings(), "a file where the folder should be");
    const QByteArray audio = pcmFrames(4410);
    const QString pcm = segment("segment-0002.pcm", audio);
    ASSERT_TRUE(SegmentTrackRecord::write(pcm, track("A", "B")));
    EXPECT_FALSE(SegmentEncodeJob::run(pcm, track("A", "B"), "[00:01.00]x", library));
    EXPECT_EQ(readFile(pcm), audio);
    EXPECT_EQ(SegmentTrackRecord::read(pcm), track("A", "B")) << "kept to save the segment later";
    EXPECT_TRUE(log().contains("ERR  FLAC 编码失败: "));
    EXPECT_FALSE(QFile::exists(recordings() + "/A - B.flac"));
}

// A record beside a segment that is no regular file (a FIFO) is no record, and reading it never waits.
TEST_F(SegmentEncode, ATrackRecordThatIsNoRegularFileIsNone) {
    const QString pcm = segment("segment-0003.pcm", pcmFrames(441));
    // mkfifo puts a FIFO at exactly the path pathFor gives for this segment.
    ASSERT_EQ(::mkfifo(QFile::encodeName(SegmentTrackRecord::pathFor(pcm)).constData(), 0600), 0);
    EXPECT_FALSE(SegmentTrackRecord::read(pcm));
}

TEST_F(SegmentEncode, ADeletedRecordingsFolderIsMadeAgain) {
    // The library must make the folder again on the next run. Only the second song remains, under
    // the plain name, since the first went with the folder.
    ASSERT_TRUE(SegmentEncodeJob::run(segment("segment-0001.pcm", pcmFrames(10)), track("A", "B"), std::nullopt, library));
    ASSERT_TRUE(QDir(recordings()).removeRecursively());
    ASSERT_TRUE(SegmentEncodeJob::run(segment("segment-0002.pcm", pcmFrames(10)), track("A", "B"), std::nullopt, library));
    EXPECT_EQ(saved(), QStringList{"A - B.flac"});
}
