/*
 * Tests the pure layout and geometry helpers of the desktop lyrics panel. They cover which lyric
 * index fills each visible row, the clamped line count and block height, and the style derived
 * from the font size and colour. They also cover the song-info and progress texts, and where the
 * panel frame goes on a 1440 × 900 screen with and without a dock. The inputs and outputs are
 * plain values, so each test is a table of cases checked one by one.
 */
#include "playback/lyrics/DesktopLyricsGeometry.h"
#include "playback/lyrics/DesktopLyricsLayout.h"

#include <QFont>

#include <gtest/gtest.h>

using namespace DesktopLyricsLayout;

namespace {

// Turns a list of ints into row slots; a negative entry stands for an empty slot (nullopt).
std::vector<std::optional<qsizetype>> expect(std::initializer_list<int> indexes) {
    std::vector<std::optional<qsizetype>> result;
    for (int i : indexes) result.push_back(i < 0 ? std::nullopt : std::optional<qsizetype>(i));
    return result;
}

}  // namespace

// With at most one line above the active one, 12 lines shown 3 at a time and active 5 give rows 4,
// 5 and 6. Near the end the window is pinned to the last line, as with active 11 giving 9 to 11.
// Rows beyond the lyrics stay empty.
TEST(DesktopLyricsLayout, SlotsHoldTheActiveLineAtTheUpperMiddle) {
    const std::optional<qsizetype> none;
    const struct {
        qsizetype total;
        int lines;
        std::optional<qsizetype> active;
        std::vector<std::optional<qsizetype>> slots;
    } cases[] = {
        {12, 3, 0, expect({0, 1, 2})},    {12, 3, 5, expect({4, 5, 6})},
        {12, 3, 11, expect({9, 10, 11})}, {12, 4, 5, expect({4, 5, 6, 7})},
        {2, 5, 1, expect({0, 1, -1, -1, -1})},
        {12, 3, none, expect({0, 1, 2})},  // before the first line, or plain lyrics
        {12, 1, 7, expect({7})},           {12, 2, 7, expect({7, 8})},
        {12, 10, 11, expect({2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
    };
    // The active index is printed as -1 when there is none, so a failing case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(slots(c.total, c.lines, c.active), c.slots) << c.total << " lines, " << c.lines << " shown, active "
                                                               << c.active.value_or(-1);
}

TEST(DesktopLyricsLayout, LineCountAndBlockHeight) {
    // The count is kept between 1 and 10: zero and negatives give 1, and 40 gives 10.
    EXPECT_EQ(lineCount(0), 1);
    EXPECT_EQ(lineCount(-3), 1);
    EXPECT_EQ(lineCount(40), 10);
    EXPECT_EQ(lineCount(3), 3);
    EXPECT_NEAR(blockHeight(2, 34), 106.08, 1e-9);
    EXPECT_NEAR(blockHeight(1, 34), 45.9, 1e-9);
}

TEST(DesktopLyricsLayout, StyleScalesWithTheFontSizeAndDimsTheBaseColour) {
    // The sizes scale with the font size given: 24.8 is 0.62 of 40 and 16.8 is 0.42 of 40, while
    // the active line keeps the full 40.
    const LyricStyle s = style(40, QColor(0xFF, 0xD8, 0x4D));
    EXPECT_DOUBLE_EQ(s.fontSize, 24.8);
    EXPECT_DOUBLE_EQ(s.activeFontSize, 40);
    EXPECT_DOUBLE_EQ(s.spacing, 16.8);
    EXPECT_DOUBLE_EQ(s.verticalPadding, 0);
    EXPECT_EQ(s.activeWeight, QFont::Bold);
    EXPECT_EQ(s.rowAlignment, Qt::AlignHCenter);
    EXPECT_EQ(s.textAlignment, Qt::AlignHCenter);
    EXPECT_EQ(s.highlightColor, QColor(0xFF, 0xD8, 0x4D));
    // The base colour keeps the highlight's RGB and differs only in alpha, compared with a
    // tolerance because alpha is stored in 8 bits.
    EXPECT_EQ(s.baseColor.rgb(), QColor(0xFF, 0xD8, 0x4D).rgb());
    EXPECT_NEAR(s.baseColor.alphaF(), 0.45, 0.003);
    EXPECT_DOUBLE_EQ(s.maxBlur, 1.2);

    // Text that does not parse as a colour falls back to white.
    EXPECT_EQ(textColor(QStringLiteral("#GGGGGG")), QColor(Qt::white));
    EXPECT_EQ(textColor(QStringLiteral("#4DB4FF")), QColor(0x4D, 0xB4, 0xFF));
}

TEST(DesktopLyricsLayout, SongRowTexts) {
    EXPECT_EQ(infoTitle(std::nullopt), QStringLiteral("Not Playing"));
    Song song;
    song.relativePath = QStringLiteral("Album/track 1.flac");
    // Without a title, the file name is shown without its folder and extension.
    EXPECT_EQ(infoTitle(song), QStringLiteral("track 1"));
    song.title = QStringLiteral("夜曲");
    song.artist = QStringLiteral("周杰伦");
    EXPECT_EQ(infoTitle(song), QStringLiteral("夜曲 \u2014 周杰伦"));

    EXPECT_EQ(progressText(65, 221), QStringLiteral("1:05 / 3:41"));
    // An unknown (zero) duration gives no progress text at all, and a negative time shows as 0:00.
    // Minutes do not roll over into hours, so 3600 s shows as 60:00.
    EXPECT_EQ(progressText(65, 0), QString());
    EXPECT_EQ(progressText(-1, 3600), QStringLiteral("0:00 / 60:00"));
}

// The screen of 1440 × 900 of the design, in X11 coordinates: its available area ends 70 above the
// bottom when a dock is there, and a menu bar of 25 takes the top.
TEST(DesktopLyricsGeometry, DefaultPlaceIsCentredAboveTheDock) {
    using namespace DesktopLyricsGeometry;
    // The panel is 900 wide; centring on 1440 gives x = 270.
    const QRectF screen(0, 0, 1440, 900);
    const struct {
        const char* name;
        QRectF available;
        double height;
        QRectF expected;
    } cases[] = {
        // Bottom-up (270, 88) and (270, 92) on the design's screen.
        {"dock at the bottom", QRectF(0, 25, 1440, 805), 120, QRectF(270, 900 - 88 - 120, 900, 120)},
        {"no dock", QRectF(0, 25, 1440, 875), 120, QRectF(270, 900 - 92 - 120, 900, 120)},
        {"narrow screen", QRectF(100, 0, 800, 900), 120, QRectF(124, 900 - 92 - 120, 900, 120)},
        {"low screen: bottom margin wins", QRectF(0, 0, 1440, 100), 120, QRectF(270, 100 - 18 - 120, 900, 120)},
    };
    // In the narrow case, centring 900 in 800 would start left of the area, so x becomes its left
    // edge 100 plus 24. On the low screen, the bottom sits 18 above the area's bottom at 100.
    for (const auto& c : cases) EXPECT_EQ(placeDefault(screen, c.available, c.height), c.expected) << c.name;
}

TEST(DesktopLyricsGeometry, RefitKeepsTheBottomEdgeAndStaysInsideTheMargins) {
    using namespace DesktopLyricsGeometry;
    const QRectF screen(0, 0, 1440, 900);
    const QRectF available(0, 25, 1440, 805);  // bottom edge at 830

    // Refit keeps the bottom edge: 692 + 120 and 652 + 160 both end at 812.
    const QRectF grown = refit(QRectF(270, 692, 900, 120), 160);
    EXPECT_EQ(grown, QRectF(270, 652, 900, 160));
    // A frame already inside the margins comes back unchanged.
    EXPECT_EQ(keepOffDock(grown, screen, available), grown);

    // Grown against the top: moved down so that its top is 24 below the available top.
    const QRectF tall = refit(QRectF(270, 100, 900, 120), 200);
    // 49 is the available top, 25, plus a margin of 24.
    EXPECT_EQ(keepOffDock(tall, screen, available), QRectF(270, 49, 900, 200));

    const struct {
        const char* name;
        QRectF frame;
        QRectF expected;
    } cases[] = {
        {"below the bottom margin", QRectF(270, 780, 900, 100), QRectF(270, 712, 900, 100)},
        {"left of the margin", QRectF(-100, 500, 900, 100), QRectF(24, 500, 900, 100)},
        {"right of the margin", QRectF(600, 500, 900, 100), QRectF(516, 500, 900, 100)},
        {"off the screen entirely", QRectF(2000, 500, 900, 100), QRectF(2000, 500, 900, 100)},
        {"too tall: the top margin wins", QRectF(270, 0, 900, 900), QRectF(270, 49, 900, 900)},
    };
    // The bottom margin is 18 above the available bottom of 830, so the bottom case moves to 712.
    // The right case ends 24 short of 1440 at x = 516. A frame entirely off the screen is left
    // where it is.
    for (const auto& c : cases) EXPECT_EQ(keepOffDock(c.frame, screen, available), c.expected) << c.name;
}
