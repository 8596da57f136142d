#include "receiver/audio/AudioPipeline.h"
#include "receiver/recording/LyricsRecorder.h"
#include "receiver/recording/TrackBoundaryDetector.h"

#include "core/LogTexts.h"
#include "support/WaitUntil.h"
#include "support/FifoTestSupport.h"
#include "support/ScopedEnvironment.h"
#include "core/AppPaths.h"
#include "core/AppState.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kSecond = StreamFormat::kBytesPerSecond;

// Byte i of the test stream: any lost, repeated or reordered byte shows.
QByteArray streamBytes(qint64 from, qint64 count) {
    QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
    for (qint64 i = 0; i < count; ++i) bytes[static_cast<qsizetype>(i)] = static_cast<char>(((from + i) * 7 + (from + i) / 251) & 0xff);
    return bytes;
}

NowPlayingInfo report(const QString& title, double duration, double elapsed) {
    NowPlayingInfo info;
    info.artist = QStringLiteral("Singer");
    info.title = title;
    info.duration = duration;
    info.elapsed = elapsed;
    return info;
}

TrackInfo track(const QString& title) {
    TrackInfo info;
    info.title = title;
    return info;
}

bool threadNamed(const QByteArray& name) {
    for (const QFileInfo& task : QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (readFile(task.filePath() + QStringLiteral("/comm")).trimmed() == name) return true;
    return false;
}

class AudioPipelineTest : public ::testing::Test {
protected:
    AudioPipelineTest() {
        AppPaths::ensureDirectories();
        makeFifo(AppPaths::audioFIFO());
        state.setMonitorPlayback(false);  // the sound itself is the audio tests' business
        pipeline = std::make_unique<AudioPipeline>(state);
        pipeline->segmentWriter().setOnClosed([this](const SegmentWriter::ClosedSegment& segment) {
            std::lock_guard guard(closedLock);
            closed.push_back(segment);
        });
        pipeline->segmentWriter().setTrackProvider([] { return std::optional<TrackInfo>(track("At stop")); });
    }

    // Writes the next `count` bytes of the test stream in pieces of the given sizes, round and round.
    void send(qint64 count, const std::vector<qint64>& pieces = {65536}) {
        for (std::size_t i = 0; count > 0; ++i) {
            const qint64 size = std::min(count, pieces[i % pieces.size()]);
            ASSERT_TRUE(writer.write(streamBytes(sent, size)));
            sent += size;
            count -= size;
        }
    }

    // The sender attaches to the audio pipe once the pipeline's thread has it open.
    bool attach() { return writer.open(AppPaths::audioFIFO(), 60s); }

    // Waits until the pipeline has taken `bytes` in all since its start.
    void waitForBytes(qint64 bytes) {
        waitUntil([&] { return pipeline->segmentWriter().bytesWritten() >= bytes; });
        ASSERT_EQ(pipeline->segmentWriter().bytesWritten(), bytes);
    }

    std::vector<SegmentWriter::ClosedSegment> takeClosed() {
        std::lock_guard guard(closedLock);
        return closed;
    }

    // Every closed segment in order, joined, is the stream from its start.
    void expectSegmentsHoldTheStream(qint64 bytes) {
        QByteArray joined;
        for (const auto& segment : takeClosed()) joined += readFile(segment.pcmPath);
        ASSERT_EQ(joined.size(), bytes);
        EXPECT_TRUE(joined == streamBytes(0, bytes));
    }

    TempHome home;
    LogCapture log;
    AppState state;
    std::unique_ptr<AudioPipeline> pipeline;
    FifoWriter writer;
    qint64 sent = 0;
    std::mutex closedLock;
    std::vector<SegmentWriter::ClosedSegment> closed;
};

}  // namespace

// Whatever sizes the sender writes in, the segment gets whole frames in order; a stop that comes while
// a frame is half written keeps every whole frame before it.
TEST_F(AudioPipelineTest, WholeFramesInOrderAndAStopMidFrameKeepsEveryWholeFrame) {
    pipeline->start();
    ASSERT_TRUE(attach());
    send(kSecond * 3 + 5, {1, 7, 8, 9, 65535, 3, 1408, 65536, 20000});
    const qint64 whole = (kSecond * 3 + 5) / 8 * 8;
    waitForBytes(whole);
    EXPECT_TRUE(threadNamed("audio"));
    pipeline->stop();

    ASSERT_EQ(takeClosed().size(), 1u);
    EXPECT_EQ(takeClosed()[0].track, track("At stop"));
    expectSegmentsHoldTheStream(whole);
    EXPECT_EQ(log.count(LogText::audioFifoConnected), 1);
    EXPECT_EQ(log.count(QStringLiteral("音频 FIFO 读端结束（已请求停止），本次累计写入 1058400 字节")), 1);
}

TEST_F(AudioPipelineTest, TheSameSegmentContinuesWhenTheSenderComesBack) {
    pipeline->start();
    ASSERT_TRUE(attach());
    send(kSecond);
    waitForBytes(kSecond);
    writer.close();  // the sender's session ended
    const QString ended = QStringLiteral("音频 FIFO 读端结束（会话结束），本次累计写入 352800 字节");
    ASSERT_TRUE(waitUntil([&] { return log.count(ended) == 1; }));  // else the next writer joins this stream
    ASSERT_TRUE(attach());
    send(kSecond / 2);
    waitForBytes(kSecond + kSecond / 2);
    pipeline->stop();

    EXPECT_EQ(log.count(ended), 1);
    EXPECT_EQ(log.count(QStringLiteral("音频 FIFO 读端结束（已请求停止），本次累计写入 176400 字节")), 1);
    EXPECT_EQ(log.count(LogText::segmentStarted), 1);
    expectSegmentsHoldTheStream(kSecond + kSecond / 2);
}

// A boundary arms the cut; one second of audio later (to the end of the chunk that completes it) the
// segment closes with the ended track. A second boundary while the cut is armed is ignored.
TEST_F(AudioPipelineTest, TheCutLandsOneSecondAfterTheBoundaryAndIgnoresABoundaryDuringIt) {
    pipeline->start();
    ASSERT_TRUE(attach());
    send(2 * kSecond);
    waitForBytes(2 * kSecond);
    pipeline->segmentWriter().requestBoundary(track("First"), QStringLiteral("[00:01.00]first"));
    send(kSecond / 2);
    waitForBytes(2 * kSecond + kSecond / 2);
    pipeline->segmentWriter().requestBoundary(track("During the cut"), QStringLiteral("lost"));
    send(2 * kSecond + kSecond / 2, {1408});
    waitForBytes(5 * kSecond);
    pipeline->stop();

    const auto segments = takeClosed();
    ASSERT_EQ(segments.size(), 2u);
    const qint64 first = QFileInfo(segments[0].pcmPath).size();
    EXPECT_GE(first, 3 * kSecond);
    EXPECT_LT(first, 3 * kSecond + AudioPipeline::kReadBytes);
    EXPECT_EQ(segments[0].track, track("First"));
    EXPECT_EQ(segments[0].lyrics, QStringLiteral("[00:01.00]first"));
    EXPECT_EQ(segments[1].track, track("At stop"));
    expectSegmentsHoldTheStream(5 * kSecond);
}

// Boundaries from another thread at any moment, the cuts included, never lose or repeat a byte.
TEST_F(AudioPipelineTest, BoundariesFromAnotherThreadNeverLoseAudio) {
    pipeline->start();
    ASSERT_TRUE(attach());
    std::atomic<bool> done{false};
    std::atomic<int> requests{0};
    std::thread metadata([&] {
        for (int i = 0; !done; ++i) {
            pipeline->segmentWriter().requestBoundary(track(QString::number(i)), std::nullopt);
            ++requests;
            std::this_thread::sleep_for(1ms);  // pacing: a request about every millisecond, at any moment
        }
    });
    // Each second of audio goes out only after a request made since the last one, so requests and audio
    // interleave however the threads are scheduled; the first request arms a cut before any audio.
    bool interleaved = true;
    for (int second = 0; second < 12 && interleaved; ++second) {
        const int before = requests;
        interleaved = waitUntil([&] { return requests > before; });
        send(kSecond, {1408, 4096, 65536});
    }
    waitForBytes(12 * kSecond);
    done = true;
    metadata.join();
    pipeline->stop();
    ASSERT_TRUE(interleaved);

    const auto segments = takeClosed();
    ASSERT_GE(segments.size(), 2u);
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) EXPECT_GE(QFileInfo(segments[i].pcmPath).size(), kSecond);
    expectSegmentsHoldTheStream(12 * kSecond);
}

TEST_F(AudioPipelineTest, AStopWhileWaitingForTheSenderHandsOverOneEmptySegment) {
    pipeline->start();
    // The thread is on its way to the pipe: a stop before it ran at all would end it before it begins.
    ASSERT_TRUE(waitUntil([&] { return log.count(LogText::audioFifoWaiting) > 0; }));
    pipeline->stop();
    const auto segments = takeClosed();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(QFileInfo(segments[0].pcmPath).size(), 0);
    EXPECT_EQ(log.count(QStringLiteral("音频 FIFO 读端结束（已请求停止），本次累计写入 0 字节")), 1);
}

TEST_F(AudioPipelineTest, ANewStartCountsFromZeroAndNumbersOn) {
    pipeline->start();
    ASSERT_TRUE(attach());
    send(8000);
    waitForBytes(8000);
    pipeline->stop();
    writer.close();

    pipeline->start();
    EXPECT_EQ(pipeline->segmentWriter().bytesWritten(), 0);
    ASSERT_TRUE(attach());
    send(800);
    waitForBytes(800);
    pipeline->stop();

    const auto segments = takeClosed();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(QFileInfo(segments[1].pcmPath).fileName(), QStringLiteral("segment-0002.pcm"));
    expectSegmentsHoldTheStream(8800);
}

TEST_F(AudioPipelineTest, WithoutASoundServerTheRecordingGoesOnUntouched) {
    const ScopedEnvironment noServer("PULSE_SERVER", "unix:/nonexistent/tundra-music/native");
    state.setMonitorPlayback(true);
    pipeline->start();
    ASSERT_TRUE(attach());
    send(4 * kSecond, {1408});
    waitForBytes(4 * kSecond);
    pipeline->stop();
    ASSERT_TRUE(pipeline->monitor().drainFor(60s));

    expectSegmentsHoldTheStream(4 * kSecond);
    EXPECT_EQ(log.count(LogText::playbackRebuilding), 1);
    EXPECT_EQ(log.count(LogText::playbackGaveUp), 1);
}

// The chain from the pipe and a scripted sequence of sender reports, connected the way the receiver
// connects it: lines recorded while a track plays go with it; lines of the next track that arrive
// before the cut (within the second of old audio) go with the next one.
TEST_F(AudioPipelineTest, LyricsAreTimedAndCutWithTheirTrack) {
    TrackBoundaryDetector detector;
    LyricsRecorder lyrics;
    auto finishLyrics = [&] {
        auto text = lyrics.finish();
        lyrics.reset();
        return text;
    };
    pipeline->segmentWriter().setTrackProvider([&] { return detector.current(); });
    pipeline->segmentWriter().setLyricsProvider(finishLyrics);
    detector.setOnBoundary([&](const std::optional<TrackInfo>& ended, std::optional<qint64>) {
        pipeline->segmentWriter().requestBoundary(ended, finishLyrics());
    });
    auto play = [&](const NowPlayingInfo& info, const QString& line) {
        detector.handle(info);
        lyrics.record(line, info.elapsed);
    };

    pipeline->start();
    ASSERT_TRUE(attach());
    play(report("First", 200, 10), "one");
    send(kSecond / 2);
    play(report("First", 200, 11), "two");
    play(report("First", 200, 12), "three");
    play(report("First", 200, 13), "four");
    send(kSecond + kSecond / 2);
    waitForBytes(2 * kSecond);
    play(report("Second", 180, 0), "five");  // the boundary: the cut is armed one second ahead
    send(kSecond / 2);
    waitForBytes(2 * kSecond + kSecond / 2);
    play(report("Second", 180, 1), "six");
    play(report("Second", 180, 2), "seven");
    play(report("Second", 180, 3), "eight");
    send(2 * kSecond);
    waitForBytes(4 * kSecond + kSecond / 2);
    pipeline->stop();

    const auto segments = takeClosed();
    ASSERT_EQ(segments.size(), 2u);
    ASSERT_TRUE(segments[0].track && segments[1].track);
    EXPECT_EQ(segments[0].track->title, "First");
    EXPECT_EQ(segments[0].lyrics, QStringLiteral("[00:10.00]one\n[00:11.00]two\n[00:12.00]three\n[00:13.00]four"));
    const qint64 first = QFileInfo(segments[0].pcmPath).size();
    EXPECT_GE(first, 3 * kSecond);
    EXPECT_LT(first, 3 * kSecond + AudioPipeline::kReadBytes);
    EXPECT_EQ(segments[1].track->title, "Second");
    EXPECT_EQ(segments[1].lyrics, QStringLiteral("[00:00.00]five\n[00:01.00]six\n[00:02.00]seven\n[00:03.00]eight"));
    expectSegmentsHoldTheStream(4 * kSecond + kSecond / 2);
}
