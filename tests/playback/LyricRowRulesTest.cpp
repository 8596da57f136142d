#include "playback/lyrics/LyricRowRules.h"
#include "playback/lyrics/LyricRowsModel.h"
#include "playback/lyrics/LyricStyle.h"
#include "playback/lyrics/LyricTicker.h"
#include "support/FakePlayback.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace LyricRowRules;

TEST(LyricRowRules, BlurAndOpacityGrowWithDistanceUpToFourLines) {
    const struct {
        int distance;
        double blur;
        double opacity;
    } cases[] = {{0, 0, 1}, {1, 0.4, 0.82}, {2, 0.8, 0.64}, {3, 1.2, 0.46}, {4, 1.6, 0.28}, {5, 1.6, 0.28}};
    for (const auto& c : cases) {
        EXPECT_NEAR(idleBlurRadius(LyricStyle::panel().maxBlur, c.distance), c.blur, 1e-12) << c.distance;
        EXPECT_NEAR(idleOpacity(c.distance), c.opacity, 1e-12) << c.distance;
    }
    EXPECT_DOUBLE_EQ(idleBlurRadius(1.2, 2), 0.6);  // the desktop panel's rows
}

TEST(LyricRowRules, SweepStopsLeaveASoftEdgeBehindTheProgress) {
    const struct {
        double progress;
        double fadeStart;
        double fadeEnd;
    } cases[] = {{0, 0, 0}, {0.03, 0, 0.03}, {0.5, 0.45, 0.5}, {1, 0.95, 1}, {-0.2, 0, 0}, {1.5, 1, 1}};
    for (const auto& c : cases) {
        const SweepStops stops = sweepStops(c.progress);
        EXPECT_NEAR(stops.fadeStart, c.fadeStart, 1e-12) << c.progress;
        EXPECT_NEAR(stops.fadeEnd, c.fadeEnd, 1e-12) << c.progress;
    }
}

TEST(LyricRowRules, TheSweepIsDrawnInWholePixelsOfItsBox) {
    const struct {
        double progress, boxPixels, drawn;
    } cases[] = {
        {0.5, 200, 0.5},  {0.502, 200, 0.5}, {0.503, 200, 0.505}, {0, 200, 0}, {1, 200, 1},
        {0.25, 0, 0.25},  // no box yet: as it is
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(drawnProgress(c.progress, c.boxPixels), c.drawn) << c.progress << " " << c.boxPixels;

    // A slow line: ten seconds over 150 pixels, ticked 30 times a second, is drawn anew at most once
    // per pixel it moves, not on every tick.
    int draws = 0;
    double last = -1;
    for (int tick = 0; tick <= 300; ++tick) {
        const double drawn = drawnProgress(progress(0, 10, tick / 30.0), 150);
        draws += drawn != last;
        last = drawn;
    }
    EXPECT_EQ(draws, 151);
}

TEST(LyricRowRules, ProgressIsClampedAndFullForALineWithoutLength) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double start, end, t, expected;
    } cases[] = {
        {10, 20, 15, 0.5}, {10, 20, 5, 0}, {10, 20, 25, 1}, {10, 20, 10, 0},
        {10, 10, 5, 1},    // two lines at the same time
        {10, 8, 9, 1},     // end before start
        {10, 20, nan, 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(progress(c.start, c.end, c.t), c.expected) << c.start << " " << c.end << " " << c.t;
}

TEST(LyricRowRules, ALineEndsAtTheNextLineOrTheSongsEnd) {
    Lyrics lyrics = timedLyrics(3, 1, 4);  // 1, 5, 9
    EXPECT_DOUBLE_EQ(endTime(lyrics, 0, 60), 5);
    EXPECT_DOUBLE_EQ(endTime(lyrics, 2, 60), 60);
    EXPECT_DOUBLE_EQ(endTime(lyrics, 2, 0), 13);  // no duration: 4 seconds
    EXPECT_DOUBLE_EQ(endTime(lyrics, 2, 9), 13);  // starts at the duration
    EXPECT_DOUBLE_EQ(endTime(lyrics, 2, 9.5), 9.5);

    // Two lines with the same time: the first ends where it starts (fully swept when active), and the
    // later one is the active line.
    lyrics.lines[1].time = 1;
    EXPECT_DOUBLE_EQ(endTime(lyrics, 0, 60), 1);
    EXPECT_DOUBLE_EQ(progress(1, endTime(lyrics, 0, 60), 1), 1);
    EXPECT_EQ(activeIndex(lyrics, 2), 1);
}

TEST(LyricRowRules, OnlySynchronisedLyricsHaveAnActiveLine) {
    Lyrics lyrics = timedLyrics(3, 1, 4);
    EXPECT_EQ(activeIndex(lyrics, 0.5), std::nullopt);  // before the first line
    EXPECT_EQ(activeIndex(lyrics, 6), 1);
    EXPECT_EQ(activeIndex(std::nullopt, 6), std::nullopt);
    lyrics.isSynced = false;
    EXPECT_EQ(activeIndex(lyrics, 6), std::nullopt);

    EXPECT_EQ(distance(std::nullopt, 7), 0);
    EXPECT_EQ(distance(qsizetype(5), 2), 3);
    EXPECT_EQ(distance(qsizetype(5), 9), 4);
}

TEST(LyricRowRules, AnEmptyLineShowsANoteAndAVeryLongOneIsCut) {
    EXPECT_EQ(shownText(QString()), QStringLiteral("\u266A"));
    EXPECT_EQ(shownText(QStringLiteral("词")), QStringLiteral("词"));
    const QString atLimit(maxShownCharacters, QLatin1Char('a'));
    EXPECT_EQ(shownText(atLimit), atLimit);

    const QString megabyte(1024 * 1024, QLatin1Char('a'));
    const QString cut = shownText(megabyte);
    EXPECT_EQ(cut.size(), maxShownCharacters);
    EXPECT_EQ(cut, QString(maxShownCharacters - 1, QLatin1Char('a')) + QChar(0x2026));

    // Characters of two code units (an emoji, a rare CJK character) are never split at the cut.
    QString pairs;
    while (pairs.size() < 2 * maxShownCharacters) pairs += QStringLiteral("\U0001F3B5");
    for (const QString& text : {pairs, QStringLiteral("x") + pairs}) {
        const QString shown = shownText(text);
        EXPECT_LE(shown.size(), maxShownCharacters);
        EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
        const QString kept = shown.chopped(1);
        EXPECT_EQ(kept, text.left(kept.size()));
        EXPECT_FALSE(kept.back().isHighSurrogate()) << "a character cut in two";
    }
}

// The one row both lyrics views build of a line.
TEST(LyricRowRules, ALineRowCarriesItsTimesAndItsFadeFromTheActiveLine) {
    Lyrics lyrics = timedLyrics(3, 1, 4);  // 1, 5, 9
    lyrics.lines[2].text.clear();
    const LyricRowState active = lineRow(lyrics, 1, qsizetype(1), 60, 2.0);
    EXPECT_TRUE(active.isActive);
    EXPECT_EQ(active.text, lyrics.lines[1].text);
    EXPECT_DOUBLE_EQ(active.start, 5);
    EXPECT_DOUBLE_EQ(active.end, 9);
    EXPECT_EQ(active.blurRadius, 0);
    EXPECT_EQ(active.opacity, 1);

    const LyricRowState idle = lineRow(lyrics, 2, qsizetype(0), 60, 1.2);
    EXPECT_FALSE(idle.isActive);
    EXPECT_FALSE(idle.emptySlot);
    EXPECT_EQ(idle.text, QStringLiteral("\u266A"));
    EXPECT_DOUBLE_EQ(idle.end, 60);
    EXPECT_EQ(idle.distance, 2);
    EXPECT_DOUBLE_EQ(idle.blurRadius, idleBlurRadius(1.2, 2));
    EXPECT_DOUBLE_EQ(idle.opacity, idleOpacity(2));
}

TEST(LyricTicker, TicksFallOnTheThirtiethsOfASecondSinceTheReferenceDate) {
    const qint64 reference = 978307200LL * 1000;
    const struct {
        qint64 sinceReference;
        int delay;
    } cases[] = {
        {0, 34},       // on a tick: the next one, 33.3 ms on
        {1, 33},       // 1 ms after a tick
        {33, 1},       // tick 1 is at 33.33 ms
        {34, 33},      // tick 2 at 66.67 ms
        {1000, 34},    // a whole second is on the grid
        {-1, 1},       // before the reference date the grid goes on
    };
    for (const auto& c : cases) EXPECT_EQ(LyricTicker::delayToNextTick(reference + c.sinceReference), c.delay) << c.sinceReference;
}
