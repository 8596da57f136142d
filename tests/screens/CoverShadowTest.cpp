#include "screens/now_playing/CoverShadow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

// The shadow as the blur of a 9-tap Gaussian (deviation 1.5) over a rounded frame's coverage: inside the
// frame it is the colour's full alpha, half of it on the frame's straight edges, nothing `radius` beyond
// them, less at a rounded corner than along an edge.
TEST(CoverShadowTest, BlursTheRoundedFrameInTheColour) {
    const QColor colour(0, 0, 0, 84);
    const QImage shadow = CoverShadow::render(QSize(180, 180), 10, 4, colour);
    ASSERT_EQ(shadow.size(), QSize(188, 188));

    const int centre = 94;
    EXPECT_EQ(alphaAt(shadow, centre, centre), 84);
    EXPECT_EQ(qRed(shadow.pixel(centre, centre)), 0);
    // The edge lies between pixels 3 and 4: the pixel just inside holds more than half, the one just
    // outside less, and the two sum to the full alpha (the kernel is symmetric).
    const int inside = alphaAt(shadow, 4, centre), outside = alphaAt(shadow, 3, centre);
    EXPECT_GT(inside, 42);
    EXPECT_LT(outside, 42);
    EXPECT_NEAR(inside + outside, 84, 1);
    EXPECT_LE(alphaAt(shadow, 0, centre), 1);
    // Every side alike.
    EXPECT_EQ(alphaAt(shadow, 187 - 4, centre), inside);
    EXPECT_EQ(alphaAt(shadow, centre, 4), inside);
    EXPECT_EQ(alphaAt(shadow, centre, 187 - 4), inside);
    // A rounded corner covers less than an edge at the same depth.
    EXPECT_LT(alphaAt(shadow, 6, 6), alphaAt(shadow, 6, centre));
}

TEST(CoverShadowTest, ColouredAndPremultiplied) {
    const QImage shadow = CoverShadow::render(QSize(20, 20), 0, 2, QColor(200, 100, 0, 128));
    const QRgb centre = shadow.pixel(12, 12);
    EXPECT_EQ(qAlpha(centre), 128);
    EXPECT_NEAR(qRed(centre), 100, 1);  // 200 × 128 / 255
    EXPECT_NEAR(qGreen(centre), 50, 1);
    EXPECT_TRUE(CoverShadow::render(QSize(), 10, 4, Qt::black).isNull());
}

}  // namespace
