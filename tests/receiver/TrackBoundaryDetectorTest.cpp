#include "receiver/recording/TrackBoundaryDetector.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

NowPlayingInfo report(const QString& title, std::optional<double> duration, std::optional<double> elapsed) {
    NowPlayingInfo info;
    info.artist = QStringLiteral("Artist");
    info.title = title;
    info.album = QStringLiteral("Album");
    info.duration = duration;
    info.elapsed = elapsed;
    return info;
}

// A detector that writes down its callbacks as "boundary:TITLE" and "started:TITLE".
class TrackBoundaryDetectorTest : public ::testing::Test {
protected:
    TrackBoundaryDetectorTest() {
        detector.setOnBoundary([this](const std::optional<TrackInfo>& ended, std::optional<qint64> cutFrame) {
            events.push_back("boundary:" + (ended ? ended->title : QStringLiteral("none")) +
                             (cutFrame ? "@" + QString::number(*cutFrame) : QString()));
            // The lock is already released: asking for the current track must not block.
            events.push_back("current:" + detector.current().value_or(TrackInfo{}).title);
        });
        detector.setOnTrackStarted([this](const TrackInfo& started) { events.push_back("started:" + started.title); });
    }

    TrackBoundaryDetector detector;
    std::vector<QString> events;
    LogCapture log;
};

}  // namespace

TEST_F(TrackBoundaryDetectorTest, AChangeOfLengthOverHalfASecondIsANewTrack) {
    detector.handle(report("One", 200.0, 5.0));
    detector.handle(report("One", 200.3, 6.0));
    EXPECT_EQ(events, (std::vector<QString>{"started:One"}));
    detector.handle(report("Two", 200.6, 0.5));
    EXPECT_EQ(events, (std::vector<QString>{"started:One", "boundary:One", "current:Two", "started:Two"}));
    EXPECT_EQ(log.count(QStringLiteral("曲目开始: Artist - One | 专辑=Album 时长=200.0")), 1);
    EXPECT_EQ(log.count(QStringLiteral("★ 切曲: 「Artist - One」 -> 「Artist - Two」 | 进度 6.0->0.5 时长 200.3->200.6")), 1);
}

TEST_F(TrackBoundaryDetectorTest, APositionMoreThanThreeSecondsBehindTheFurthestIsANewTrack) {
    for (double elapsed : {10.0, 60.0, 120.0, 118.0}) detector.handle(report("One", std::nullopt, elapsed));
    EXPECT_EQ(events.size(), 1u);
    detector.handle(report("One", std::nullopt, 2.0));
    EXPECT_EQ(events.back(), "started:One");
    EXPECT_EQ(events[1], "boundary:One");
    EXPECT_EQ(log.count(QStringLiteral("★ 切曲: 「Artist - One」 -> 「Artist - One」 | 进度 120.0->2.0 时长 nil->nil")), 1);
}

// A small seek back is merged and does not lower the furthest position.
TEST_F(TrackBoundaryDetectorTest, ASmallSeekBackIsTheSameTrackMeasuredFromTheFurthestPosition) {
    detector.handle(report("One", 240.0, 100.0));
    detector.handle(report("One", 240.0, 98.0));
    detector.handle(report("One", std::nullopt, 97.5));
    EXPECT_EQ(events.size(), 1u);
    detector.handle(report("One", std::nullopt, 96.9));  // 3.1 s behind 100
    EXPECT_EQ(events.size(), 4u);
}

TEST_F(TrackBoundaryDetectorTest, TheSameTrackIsCompletedByLaterReports) {
    detector.handle(report("", 180.0, 1.0));
    NowPlayingInfo later = report("Title", 180.2, 2.0);
    later.album = QString();
    later.artworkID = QStringLiteral("cover-1");
    detector.handle(later);
    detector.handle(report("Other title", std::nullopt, std::nullopt));  // no signal: never a boundary
    ASSERT_EQ(events.size(), 1u);
    const auto track = detector.current();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->title, "Other title");
    EXPECT_EQ(track->album, "Album");  // an empty album does not erase the known one
    EXPECT_EQ(track->duration, 180.2);
    EXPECT_EQ(track->artworkID, QStringLiteral("cover-1"));
}

TEST_F(TrackBoundaryDetectorTest, TheTrackIsBuiltFromCleanedNames) {
    NowPlayingInfo info = report("ignored", 200.0, 0.0);
    info.artist = QStringLiteral("Song \u2014 Singer");
    detector.handle(info);
    const auto track = detector.current();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->artist, "Singer");
    EXPECT_EQ(track->title, "Song");
}

TEST_F(TrackBoundaryDetectorTest, AfterAResetTheNextReportStartsAFreshTrack) {
    detector.handle(report("One", 200.0, 150.0));
    detector.reset();
    EXPECT_EQ(detector.current(), std::nullopt);
    detector.handle(report("Two", 200.0, 1.0));  // would be a jump back without the reset
    EXPECT_EQ(events, (std::vector<QString>{"started:One", "started:Two"}));
}

// Where the receiver program names the frame each report's track begins at, it has decided from the
// sender's clock: the same frame is the same track whatever its length or position say (a seek back, a
// lyric line), another frame is a new track even with everything else equal (a song played again), and
// the cut goes to that frame.
TEST_F(TrackBoundaryDetectorTest, TheFrameWhereATrackBeginsDecidesWhereTheReceiverProgramTellsIt) {
    const auto framed = [](const QString& title, double duration, double elapsed, qint64 trackFrame) {
        NowPlayingInfo info = report(title, duration, elapsed);
        info.trackFrame = trackFrame;
        info.positionFrame = trackFrame + qint64(elapsed * 44100);
        return info;
    };
    detector.handle(framed("Song", 200.0, 30.0, 1000));
    detector.handle(framed("a line", 200.0, 31.0, 1000));
    detector.handle(framed("Song", 200.0, 5.0, 1000));   // a seek back
    detector.handle(framed("Song", 180.0, 6.0, 1000));   // a length the sender corrected
    EXPECT_EQ(events, (std::vector<QString>{"started:Song"}));
    detector.handle(framed("Song", 180.0, 0.0, 500000));  // played again
    EXPECT_EQ(events, (std::vector<QString>{"started:Song", "boundary:Song@500000", "current:Song", "started:Song"}));
    detector.handle(report("Song", 180.0, 1.0));  // a report without frames is merged by the other rules
    EXPECT_EQ(events.size(), 4u);
}
