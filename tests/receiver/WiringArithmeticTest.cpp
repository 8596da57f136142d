#include "receiver/LivePosition.h"
#include "receiver/metadata/SourceVolume.h"

#include <gtest/gtest.h>

#include <clocale>
#include <vector>

TEST(LivePosition, FollowsTheAudioSinceTheLastReport) {
    EXPECT_DOUBLE_EQ(LivePosition::at(60, 1'705'600, 1'000'000, std::nullopt, 60), 62.0);
    EXPECT_DOUBLE_EQ(LivePosition::at(60, 1'705'600, 1'000'000, 61.0, 60), 61.0);
    EXPECT_DOUBLE_EQ(LivePosition::at(60, 1'000'000, 1'000'000, 200.0, 60), 60.0);  // paused: no audio since
    EXPECT_DOUBLE_EQ(LivePosition::at(60, 0, 1'000'000, std::nullopt, 60), 60.0);   // byte count restarted
    EXPECT_DOUBLE_EQ(LivePosition::at(60, 1'705'600, 1'000'000, 0.0, 60), 62.0);    // no usable duration
}

// A report names the frame its position holds at: one already recorded, or one still to come, for which
// the position waits (a new track's report comes about a second before its first frame).
TEST(LivePosition, AReportHoldsAtTheFrameItNames) {
    EXPECT_EQ(LivePosition::anchorBytes(std::nullopt, 1'000'000), 1'000'000);
    EXPECT_EQ(LivePosition::anchorBytes(100'000, 1'000'000), 800'000);
    const std::int64_t ahead = LivePosition::anchorBytes(169'350, 1'000'000);  // 0.6 s to come
    EXPECT_EQ(ahead, 1'354'800);
    EXPECT_DOUBLE_EQ(LivePosition::at(0.0, 1'000'000, ahead, 200.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(LivePosition::at(0.0, 1'354'800, ahead, 200.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(LivePosition::at(0.0, 1'354'800 + 352'800, ahead, 200.0, 0.0), 1.0);
}

// Reports of a track that plays on (a lyric line, a cover) come about a second before their frame: the
// position stays with the audio, and goes on from the report once its frame has come. A new track,
// joined or not, waits at its own position; a report without frames never shows less than it says.
TEST(LivePosition, AReportOfATrackThatPlaysOnShowsWhereTheAudioIs) {
    struct Case {
        const char* name;
        double elapsed;
        std::optional<std::int64_t> trackFrame, positionFrame;
        double secondsToCome;  // of the report's frame, when it arrives
        std::vector<double> shown;  // at its arrival and 0.5 s, 1 s, 1.5 s later
    };
    const std::vector<Case> cases{
        {"a line 8 s into its track", 8.0, 0, 8 * 44100, 1.0, {7.0, 7.5, 8.0, 8.5}},
        {"a new track", 0.0, 400'000, 400'000, 1.0, {0.0, 0.0, 0.0, 0.5}},
        {"a new track joined at 12.5 s", 12.5, 400'000, 400'000, 1.0, {12.5, 12.5, 12.5, 13.0}},
        {"a line of a track joined at 12.5 s", 14.5, 0, 2 * 44100, 1.0, {13.5, 14.0, 14.5, 15.0}},
        {"a line 0.3 s into its track", 0.3, 0, 13'230, 1.0, {0.0, 0.0, 0.3, 0.8}},
        {"no frames", 8.0, std::nullopt, std::nullopt, 0.0, {8.0, 8.5, 9.0, 9.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t arrival = 10'000'000;
        const std::int64_t anchor = arrival + std::int64_t(c.secondsToCome * 352'800);
        const double earliest = LivePosition::earliest(c.elapsed, c.trackFrame, c.positionFrame);
        for (size_t i = 0; i < c.shown.size(); ++i)
            EXPECT_NEAR(LivePosition::at(c.elapsed, arrival + std::int64_t(i) * 176'400, anchor, 200.0, earliest),
                        c.shown[i], 1e-9) << i;
    }
}

TEST(SourceVolume, MapsDecibelsOntoTheMonitorVolume) {
    struct Case {
        const char* text;
        std::optional<double> volume;
        const char* logged;
    };
    const Case cases[] = {
        {"-15.00,0.00,0.00,0.00", 0.5, "投送端音量 pvol=\"-15.00,0.00,0.00,0.00\" → -15.0 dB → 50%"},
        {"-144.00,0.00,0.00,0.00", 0.0, "投送端音量 pvol=\"-144.00,0.00,0.00,0.00\" → -144.0 dB → 0%"},
        {"0.00,0.00,0.00,0.00", 1.0, "投送端音量 pvol=\"0.00,0.00,0.00,0.00\" → 0.0 dB → 100%"},
        {"-30", 0.0, "投送端音量 pvol=\"-30\" → -30.0 dB → 0%"},
        {"3.5", 1.0, "投送端音量 pvol=\"3.5\" → 3.5 dB → 100%"},
        {"+-6,0", std::nullopt, ""},
        {"+0.00,1", 1.0, "投送端音量 pvol=\"+0.00,1\" → 0.0 dB → 100%"},
        {",,-7.5,1", 0.75, "投送端音量 pvol=\",,-7.5,1\" → -7.5 dB → 75%"},
        {"-0.15", 0.995, "投送端音量 pvol=\"-0.15\" → -0.15 dB → 100%"},  // 99.5 rounds away from zero
        {"loud,0", std::nullopt, ""},
        {"nan", std::nullopt, ""},
        {"", std::nullopt, ""},
        {",,,", std::nullopt, ""},
    };
    // A decimal comma locale must not change how the sender's numbers read.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    for (const Case& c : cases) {
        const auto reading = SourceVolume::parse(QString::fromUtf8(c.text));
        ASSERT_EQ(reading.has_value(), c.volume.has_value()) << c.text;
        if (!reading) continue;
        EXPECT_NEAR(reading->volume, *c.volume, 1e-12) << c.text;
        EXPECT_EQ(SourceVolume::logLine(QString::fromUtf8(c.text), *reading), QString::fromUtf8(c.logged));
    }
    std::setlocale(LC_ALL, "C");
}
