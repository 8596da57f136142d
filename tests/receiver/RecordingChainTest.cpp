// The recording chain from the audio pipe and a scripted sequence of sender reports to closed segments:
// detector, lyrics recorder and segment writer connected the way the receiver connects them.
#include "receiver/AudioPipeline.h"
#include "receiver/LyricsRecorder.h"
#include "receiver/TrackBoundaryDetector.h"

#include "FifoTestSupport.h"
#include "core/AppPaths.h"
#include "core/AppState.h"
#include "support/TempHome.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kSecond = SegmentWriter::kBytesPerSecond;

NowPlayingInfo report(const QString& title, double duration, double elapsed) {
    NowPlayingInfo info;
    info.artist = QStringLiteral("Singer");
    info.title = title;
    info.duration = duration;
    info.elapsed = elapsed;
    return info;
}

class RecordingChainTest : public ::testing::Test {
protected:
    RecordingChainTest() {
        AppPaths::ensureDirectories();
        makeFifo(AppPaths::audioFIFO());
        state.setMonitorPlayback(false);
        pipeline = std::make_unique<AudioPipeline>(state);
        SegmentWriter& writer = pipeline->segmentWriter();
        writer.setTrackProvider([this] { return detector.current(); });
        writer.setLyricsProvider([this] {
            auto text = lyrics.finish();
            lyrics.reset();
            return text;
        });
        writer.setOnClosed([this](const SegmentWriter::ClosedSegment& segment) {
            std::lock_guard guard(closedLock);
            closed.push_back(segment);
        });
        detector.setOnBoundary([this](const std::optional<TrackInfo>& ended) {
            auto text = lyrics.finish();
            lyrics.reset();
            pipeline->segmentWriter().requestBoundary(ended, text);
        });
    }

    // The metadata thread's part: a now-playing report, and title lines at its position.
    void play(const NowPlayingInfo& info, const QStringList& lines = {}) {
        detector.handle(info);
        for (const QString& line : lines) lyrics.record(line, info.elapsed);
    }

    void sendAudio(qint64 bytes) {
        ASSERT_TRUE(sender.write(QByteArray(static_cast<qsizetype>(bytes), '\x01')));
        sent += bytes;
        for (int i = 0; i < 1000 && pipeline->segmentWriter().bytesWritten() < sent; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(pipeline->segmentWriter().bytesWritten(), sent);
    }

    TempHome home;
    AppState state;
    TrackBoundaryDetector detector;
    LyricsRecorder lyrics;
    std::unique_ptr<AudioPipeline> pipeline;
    FifoWriter sender;
    qint64 sent = 0;
    std::mutex closedLock;
    std::vector<SegmentWriter::ClosedSegment> closed;
};

}  // namespace

// Lines recorded while a track plays go with it; lines of the next track that arrive before the cut
// (within the second of old audio) go with the next one.
TEST_F(RecordingChainTest, LyricsAreTimedAndCutWithTheirTrack) {
    pipeline->start();
    ASSERT_TRUE(sender.open(AppPaths::audioFIFO()));

    play(report("First", 200, 10), {"one"});
    sendAudio(kSecond / 2);
    play(report("First", 200, 11), {"two"});
    play(report("First", 200, 12), {"three"});
    play(report("First", 200, 13), {"four"});
    sendAudio(kSecond + kSecond / 2);
    play(report("Second", 180, 0), {"five"});  // the boundary: the cut is armed one second ahead
    sendAudio(kSecond / 2);
    play(report("Second", 180, 1), {"six"});
    play(report("Second", 180, 2), {"seven"});
    play(report("Second", 180, 3), {"eight"});
    sendAudio(2 * kSecond);
    pipeline->stop();

    std::lock_guard guard(closedLock);
    ASSERT_EQ(closed.size(), 2u);
    ASSERT_TRUE(closed[0].track && closed[1].track);
    EXPECT_EQ(closed[0].track->title, "First");
    EXPECT_EQ(closed[0].lyrics, QStringLiteral("[00:10.00]one\n[00:11.00]two\n[00:12.00]three\n[00:13.00]four"));
    const qint64 first = QFileInfo(closed[0].pcmURL).size();
    EXPECT_GE(first, 3 * kSecond);
    EXPECT_LT(first, 3 * kSecond + AudioPipeline::kReadBytes);
    EXPECT_EQ(closed[1].track->title, "Second");
    EXPECT_EQ(closed[1].lyrics, QStringLiteral("[00:00.00]five\n[00:01.00]six\n[00:02.00]seven\n[00:03.00]eight"));
    EXPECT_EQ(first + QFileInfo(closed[1].pcmURL).size(), sent);
}
