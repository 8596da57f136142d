#include "receiver/recording/SegmentWriter.h"

#include "core/LogTexts.h"
#include "library/FlacEncoder.h"
#include "platform/SystemError.h"
#include "receiver/recording/SegmentTrackRecord.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

#include <cerrno>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr qint64 kSecond = StreamFormat::kBytesPerSecond;

TrackInfo track(const QString& title) {
    TrackInfo info;
    info.artist = QStringLiteral("Artist");
    info.title = title;
    return info;
}

// A writer on a temporary segments folder that keeps what it hands over.
class SegmentWriterTest : public ::testing::Test {
protected:
    SegmentWriterTest() : dir(home.supportDir() + "/segments"), writer(dir) {
        QDir().mkpath(dir);
        writer.setOnClosed([this](const SegmentWriter::ClosedSegment& segment) { closed.push_back(segment); });
        writer.setTrackProvider([this] { return currentTrack; });
        writer.setLyricsProvider([this] {
            ++lyricsAsked;
            return currentLyrics;
        });
    }

    // `bytes` of audio in chunks of `chunk` bytes (the last one shorter), each byte its running position.
    void feed(qint64 bytes, qint64 chunk) {
        for (qint64 done = 0; done < bytes; done += chunk) {
            QByteArray data(static_cast<qsizetype>(std::min(chunk, bytes - done)), Qt::Uninitialized);
            for (qsizetype i = 0; i < data.size(); ++i) data[i] = static_cast<char>((fed + i) & 0x7f);
            fed += data.size();
            writer.write(data);
        }
    }

    qint64 fileSize(const QString& path) const { return QFileInfo(path).size(); }
    QString segment(const QString& name) const { return dir + "/" + name; }

    TempHome home;
    QString dir;
    SegmentWriter writer;
    std::vector<SegmentWriter::ClosedSegment> closed;
    std::optional<TrackInfo> currentTrack;
    std::optional<QString> currentLyrics;
    int lyricsAsked = 0;
    qint64 fed = 0;
};

}  // namespace

// The cut falls exactly at its frame, inside a chunk if need be: one second after the request, or at
// the frame of the stream it names, or at once when the stream is past that frame.
TEST_F(SegmentWriterTest, CutFallsExactlyAtItsFrameWhateverTheChunks) {
    struct Case { qint64 chunk; qint64 before; std::optional<qint64> atFrame; qint64 firstSize; };
    const std::vector<Case> cases{
        {1408, 2 * kSecond, std::nullopt, 3 * kSecond},
        {65536, 3 * 65536, std::nullopt, 3 * 65536 + kSecond},
        {kSecond, kSecond, std::nullopt, 2 * kSecond},                       // exactly at a chunk's end
        {65536, 65536, 50000, 50000 * 8},                                     // a frame inside a later chunk
        {65536, 2 * 65536, 1000, 1000 * 8},  // a frame already passed: what followed it moves on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        closed.clear();
        writer.openSegmentIfNeeded();  // the stream counts from here
        feed(c.before, c.chunk);
        writer.requestBoundary(track("Old"), QStringLiteral("[00:01.00]old"), c.atFrame);
        feed(3 * kSecond, c.chunk);
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(fileSize(closed[0].pcmPath), c.firstSize);
        EXPECT_EQ(closed[0].track, track("Old"));
        EXPECT_EQ(closed[0].lyrics, QStringLiteral("[00:01.00]old"));

        currentTrack = track("New");
        writer.finish();
        ASSERT_EQ(closed.size(), 2u);
        EXPECT_EQ(fileSize(closed[1].pcmPath), c.before + 3 * kSecond - c.firstSize);
        EXPECT_EQ(closed[1].track, track("New"));
    }
}

TEST_F(SegmentWriterTest, SegmentsHoldTheStreamInOrderWithoutGapOrOverlap) {
    writer.openSegmentIfNeeded();
    feed(kSecond / 2, 4096);
    writer.requestBoundary(track("A"), std::nullopt);
    feed(2 * kSecond, 4096);
    writer.requestBoundary(track("B"), std::nullopt);
    feed(kSecond + 8, 4096);
    writer.finish();
    ASSERT_EQ(closed.size(), 3u);
    QByteArray joined;
    for (const auto& segment : closed) joined += readFile(segment.pcmPath);
    ASSERT_EQ(joined.size(), fed);
    for (qsizetype i = 0; i < joined.size(); ++i)
        ASSERT_EQ(joined[i], static_cast<char>(i & 0x7f)) << "at byte " << i;
    EXPECT_EQ(writer.bytesWritten(), fed);
}

TEST_F(SegmentWriterTest, ASecondRequestWhileArmedIsIgnoredWithItsTrack) {
    writer.openSegmentIfNeeded();
    writer.requestBoundary(track("First"), QStringLiteral("first lyrics"));
    feed(kSecond / 2, 8192);
    writer.requestBoundary(track("Second"), QStringLiteral("second lyrics"));
    feed(kSecond, 8192);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].track, track("First"));
    EXPECT_EQ(closed[0].lyrics, QStringLiteral("first lyrics"));

    currentTrack = track("Now");
    currentLyrics = QStringLiteral("now lyrics");
    writer.finish();
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[1].track, track("Now"));  // the audio after the ignored request is the next segment's
    EXPECT_EQ(closed[1].lyrics, QStringLiteral("now lyrics"));
}

TEST_F(SegmentWriterTest, FinishWithACutArmedUsesWhatWasCapturedAndAsksNoProvider) {
    writer.openSegmentIfNeeded();
    feed(kSecond, 65536);
    writer.requestBoundary(track("Ending"), std::nullopt);  // no lyrics then: none afterwards either
    feed(kSecond / 2, 65536);
    currentTrack = track("Started");
    currentLyrics = QStringLiteral("recorded for the new track");
    writer.finish();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].track, track("Ending"));
    EXPECT_EQ(closed[0].lyrics, std::nullopt);
    EXPECT_EQ(lyricsAsked, 0);
    EXPECT_EQ(fileSize(closed[0].pcmPath), kSecond + kSecond / 2);
}

TEST_F(SegmentWriterTest, FinishHandsOverOnceAndWritesAfterItAreDropped) {
    writer.finish();  // before any connection
    EXPECT_TRUE(closed.empty());

    writer.openSegmentIfNeeded();
    feed(1000, 1000);
    writer.finish();
    writer.finish();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].track, std::nullopt);

    feed(5000, 1000);
    EXPECT_EQ(writer.bytesWritten(), 1000);
    EXPECT_EQ(fileSize(closed[0].pcmPath), 1000);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 1);
}

TEST_F(SegmentWriterTest, AnEmptySegmentIsStillHandedOver) {
    writer.openSegmentIfNeeded();
    writer.openSegmentIfNeeded();  // a second connection continues the open segment
    writer.finish();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(QFileInfo(closed[0].pcmPath).fileName(), QStringLiteral("segment-0001.pcm"));
    EXPECT_EQ(fileSize(closed[0].pcmPath), 0);
}

// A segment left behind (say, by a quit before its encode job ran) is never replaced.
TEST_F(SegmentWriterTest, NumbersContinuePastSegmentsAlreadyInTheFolder) {
    struct Case { QStringList existing; QString first; QString second; };
    const std::vector<Case> cases{
        {{}, "segment-0001.pcm", "segment-0002.pcm"},
        {{"segment-0001.pcm", "segment-0007.pcm", "segment-x.pcm"}, "segment-0008.pcm", "segment-0009.pcm"},
        {{"segment-9999.pcm"}, "segment-10000.pcm", "segment-10001.pcm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        for (const QString& name : c.existing) writeFile(segment(name), "left behind");
        SegmentWriter fresh(dir);
        std::vector<QString> names;
        fresh.setOnClosed([&](const SegmentWriter::ClosedSegment& s) { names.push_back(QFileInfo(s.pcmPath).fileName()); });
        fresh.openSegmentIfNeeded();
        fresh.requestBoundary(std::nullopt, std::nullopt);
        fresh.write(QByteArray(kSecond, '\0'));
        fresh.finish();
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0], c.first);
        EXPECT_EQ(names[1], c.second);
        for (const QString& name : c.existing) EXPECT_EQ(readFile(segment(name)), "left behind");
    }
}

TEST_F(SegmentWriterTest, TheNextSegmentAfterAFinishGetsTheNextNumberEvenIfTheFileWasRemoved) {
    writer.openSegmentIfNeeded();
    writer.finish();
    QFile::remove(closed[0].pcmPath);  // the encode job took it
    writer.openSegmentIfNeeded();
    writer.finish();
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(QFileInfo(closed[1].pcmPath).fileName(), QStringLiteral("segment-0002.pcm"));
}

TEST_F(SegmentWriterTest, ASegmentThatCannotBeOpenedIsAnErrorAndTheNextChunkTriesAgain) {
    LogCapture log;
    QDir(dir).removeRecursively();  // the folder went away
    writer.openSegmentIfNeeded();
    feed(3 * 8192, 8192);
    EXPECT_EQ(writer.bytesWritten(), 0);
    EXPECT_EQ(log.count(LogText::segmentCreateFailed + "segment-0001.pcm"), 1);  // once, not per chunk
    EXPECT_EQ(log.count(LogText::segmentStarted), 0);

    QDir().mkpath(dir);
    feed(8192, 8192);
    EXPECT_EQ(log.count(LogText::segmentStarted + "segment-0001.pcm"), 1);
    writer.finish();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(fileSize(closed[0].pcmPath), 8192);
    EXPECT_EQ(writer.bytesWritten(), 8192);
}

TEST_F(SegmentWriterTest, FinishWithoutAnOpenFileHandsNothingOverAndForgetsAnArmedCut) {
    QDir(dir).removeRecursively();
    writer.openSegmentIfNeeded();
    writer.requestBoundary(track("Lost"), std::nullopt);
    writer.finish();
    EXPECT_TRUE(closed.empty());

    QDir().mkpath(dir);
    writer.openSegmentIfNeeded();
    feed(2 * kSecond, 65536);
    EXPECT_TRUE(closed.empty());  // no cut from the earlier run
}

// While a segment is written, the track it belongs to is kept beside it: the track playing now, and
// once a cut is armed, the ended track for the closing segment and the new one for the next segment.
TEST_F(SegmentWriterTest, EachOpenSegmentKeepsItsTrackRecordBesideIt) {
    writer.openSegmentIfNeeded();
    feed(kSecond, 1408);
    TrackInfo first = track("First");
    first.artwork = QByteArray("\x89PNG\r\n", 6);
    first.duration = 200.5;
    writer.noteTrack(first);
    EXPECT_EQ(SegmentTrackRecord::read(segment("segment-0001.pcm")), first);

    writer.requestBoundary(first, std::nullopt);
    writer.noteTrack(track("Second"));  // reported during the armed second
    EXPECT_EQ(SegmentTrackRecord::read(segment("segment-0001.pcm")), first) << "the closing segment keeps its own";
    feed(2 * kSecond, 1408);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(SegmentTrackRecord::read(segment("segment-0002.pcm")), track("Second"));

    TrackInfo renamed = track("Second, renamed");
    writer.noteTrack(renamed);
    EXPECT_EQ(SegmentTrackRecord::read(segment("segment-0002.pcm")), renamed);
    writer.finish();
    EXPECT_TRUE(QFile::exists(SegmentTrackRecord::pathFor(segment("segment-0002.pcm"))))
        << "a closed segment keeps its record until its song is saved";
    writer.noteTrack(track("After the end"));
    EXPECT_EQ(QDir(dir).entryList({"*.track"}).size(), 2);
}

// A session's end closes its segment after the audio read before it, which may still be on its way to
// the writer (read from the pipe, not yet written): that audio ends the session's last segment, in the
// track the session ended with, and only the next session's audio starts a new one.
TEST_F(SegmentWriterTest, TheEndOfASessionClosesItsSegmentAfterTheAudioReadBeforeIt) {
    struct Case {
        qint64 written;    // before the end is known
        qint64 endsAfter;  // read before the end was known
        qint64 chunk;      // how the rest comes
    };
    const std::vector<Case> cases{
        {kSecond, kSecond, 1408},           // all written already: closes at once
        {kSecond, 0, 1408},                 // told without a position
        {kSecond, kSecond + 22432, 22432},  // the last chunk still on its way
        {kSecond, kSecond + 22432, 65536},  // and the next session's audio in the same chunk
        {kSecond, kSecond + 22436, 1408},   // a partial frame read: only whole frames count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "written " << c.written << ", ends after " << c.endsAfter << ", chunk " << c.chunk);
        writer.finish();
        closed.clear();
        for (const auto& name : QDir(dir).entryList(QDir::Files)) QFile::remove(dir + "/" + name);
        fed = 0;
        writer.openSegmentIfNeeded();
        feed(c.written, 1408);
        currentTrack = track("Last of the session");
        writer.endSession(c.endsAfter);
        currentTrack = std::nullopt;  // the application forgets the track once the session is over
        const qint64 last = std::max(c.written, c.endsAfter - c.endsAfter % StreamFormat::kBytesPerFrame);
        EXPECT_EQ(closed.size(), last == c.written ? 1u : 0u);
        feed(last - c.written + 1408, c.chunk);  // the rest of the session, then the next one's first
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(fileSize(closed[0].pcmPath), last);
        EXPECT_EQ(closed[0].track, track("Last of the session"));
        const QStringList segments = QDir(dir).entryList({"*.pcm"}, QDir::Files, QDir::Name);
        ASSERT_EQ(segments.size(), 2);
        EXPECT_EQ(fileSize(dir + "/" + segments.last()), 1408) << "the next session's audio in a segment of its own";
    }
    writer.finish();
}

namespace {

// A tmpfs of `size` ("1m") over `dir`, seen only by this thread: it moves into a mount namespace of its
// own first. Needs root; gone again when this ends.
class SmallDisk {
public:
    SmallDisk(const QString& dir, const char* size) : path_(QFile::encodeName(dir)) {
        if (::geteuid() != 0) return;
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
        mounted_ = ::mount("tmpfs", path_.constData(), "tmpfs", 0, (QByteArray("size=") + size).constData()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    QByteArray path_;
    bool mounted_ = false;
};

}  // namespace

// A full disk: the segment keeps only whole chunks, the count holds what reached the file, the failure
// is told once, and once there is room again the recording goes on in a new segment while the part
// written before is handed over, still encodable.
TEST_F(SegmentWriterTest, AFullDiskCutsTheSegmentShortAndRecordingGoesOnWhenThereIsRoom) {
    SmallDisk disk(dir, "1m");
    if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    LogCapture log;
    std::vector<QString> errors;
    writer.setOnWriteError([&](const QString& name, const QString& reason) { errors.push_back(name + ": " + reason); });
    writeFile(dir + "/filler", QByteArray(512 * 1024, 'f'));
    currentTrack = track("Interrupted");
    currentLyrics = QStringLiteral("[00:01.00]first part");

    constexpr qint64 chunk = 40000;  // whole frames; the chunk that meets the end is written in part
    writer.openSegmentIfNeeded();
    feed(40 * chunk, chunk);
    const qint64 kept = fileSize(segment("segment-0001.pcm"));
    EXPECT_GT(kept, 0);
    EXPECT_EQ(kept % chunk, 0) << "a partly written chunk stayed in the file";
    EXPECT_EQ(writer.bytesWritten(), kept);
    EXPECT_EQ(errors, std::vector<QString>{"segment-0001.pcm: " + platform::systemErrorText(ENOSPC)});
    EXPECT_EQ(log.count(LogText::segmentWriteFailed + "segment-0001.pcm: "), 1);
    EXPECT_TRUE(closed.empty()) << "handed over while there is no room to encode it";
    EXPECT_EQ(fileSize(segment("segment-0002.pcm")), 0);

    QFile::remove(dir + "/filler");
    feed(3 * chunk, chunk);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].pcmPath, segment("segment-0001.pcm"));
    EXPECT_EQ(closed[0].track, track("Interrupted"));
    EXPECT_EQ(closed[0].lyrics, QStringLiteral("[00:01.00]first part"));
    EXPECT_EQ(fileSize(segment("segment-0002.pcm")), 3 * chunk);
    EXPECT_EQ(writer.bytesWritten(), kept + 3 * chunk);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(log.count(LogText::segmentWriteResumed + "segment-0002.pcm"), 1);

    const QString flac = home.path() + "/interrupted.flac";
    EXPECT_EQ(FlacEncoder::encode(closed[0].pcmPath, flac, 44100, 2), kept / 8);
    writer.finish();
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[1].pcmPath, segment("segment-0002.pcm"));
}

// Still full at the stop: the part written before the failure and the empty segment opened after it are
// both handed over, in that order.
TEST_F(SegmentWriterTest, AStopWhileTheDiskIsFullHandsOverWhatWasWritten) {
    SmallDisk disk(dir, "256k");
    if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    LogCapture log;
    writer.openSegmentIfNeeded();
    writer.requestBoundary(track("Armed"), std::nullopt);
    feed(100 * 8192, 8192);  // whole chunks only: the room left over never takes one
    writer.finish();
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].track, track("Armed"));  // the armed cut's capture goes with the written part
    EXPECT_EQ(fileSize(closed[0].pcmPath), writer.bytesWritten());
    EXPECT_EQ(fileSize(closed[1].pcmPath), 0);
    EXPECT_EQ(lyricsAsked, 1);
    EXPECT_EQ(log.count(LogText::segmentWriteFailed), 1);
}

// A segment opened while the disk is full gets the record of its track once there is room again, and
// the part written before keeps its own.
TEST_F(SegmentWriterTest, ASegmentOpenedOnAFullDiskGetsItsTrackRecordWhenThereIsRoom) {
    SmallDisk disk(dir, "1m");
    if (!disk.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    LogCapture log;
    writeFile(dir + "/filler", QByteArray(512 * 1024, 'f'));
    currentTrack = track("Through the full disk");
    constexpr qint64 chunk = 40000;
    writer.openSegmentIfNeeded();
    writer.noteTrack(currentTrack);
    feed(40 * chunk, chunk);
    EXPECT_EQ(SegmentTrackRecord::read(segment("segment-0001.pcm")), currentTrack);
    EXPECT_FALSE(SegmentTrackRecord::read(segment("segment-0002.pcm")));

    QFile::remove(dir + "/filler");
    feed(chunk, chunk);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(SegmentTrackRecord::read(segment("segment-0002.pcm")), currentTrack);
    EXPECT_EQ(SegmentTrackRecord::read(segment("segment-0001.pcm")), currentTrack)
        << "the interrupted segment keeps its record until its song is saved";
}
