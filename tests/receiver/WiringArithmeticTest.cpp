#include "receiver/LivePosition.h"
#include "receiver/metadata/SourceVolume.h"

#include <gtest/gtest.h>

#include <clocale>

TEST(LivePosition, FollowsTheAudioSinceTheLastReport) {
    EXPECT_DOUBLE_EQ(LivePosition::at(60, 1'705'600, 1'000'000, std::nullopt), 62.0);
    EXPECT_DOUBLE_EQ(LivePosition::at(60, 1'705'600, 1'000'000, 61.0), 61.0);
    EXPECT_DOUBLE_EQ(LivePosition::at(60, 1'000'000, 1'000'000, 200.0), 60.0);  // paused: no audio since
    EXPECT_DOUBLE_EQ(LivePosition::at(60, 0, 1'000'000, std::nullopt), 60.0);   // byte count restarted
    EXPECT_DOUBLE_EQ(LivePosition::at(60, 1'705'600, 1'000'000, 0.0), 62.0);    // no usable duration
}

// A report names the frame its position holds at: one already recorded, or one still to come, for which
// the position waits (a new track's report comes about a second before its first frame).
TEST(LivePosition, AReportHoldsAtTheFrameItNames) {
    EXPECT_EQ(LivePosition::anchorBytes(std::nullopt, 1'000'000), 1'000'000);
    EXPECT_EQ(LivePosition::anchorBytes(100'000, 1'000'000), 800'000);
    const std::int64_t ahead = LivePosition::anchorBytes(169'350, 1'000'000);  // 0.6 s to come
    EXPECT_EQ(ahead, 1'354'800);
    EXPECT_DOUBLE_EQ(LivePosition::at(0.0, 1'000'000, ahead, 200.0), 0.0);
    EXPECT_DOUBLE_EQ(LivePosition::at(0.0, 1'354'800, ahead, 200.0), 0.0);
    EXPECT_DOUBLE_EQ(LivePosition::at(0.0, 1'354'800 + 352'800, ahead, 200.0), 1.0);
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
