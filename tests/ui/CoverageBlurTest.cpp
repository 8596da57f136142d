#include "ui/CoverageBlur.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The level a Gaussian of deviation `sigma`, cut at `reach` pixels each way, gives at column `x` of a
// full bar that starts at column `edge`.
double blurredEdge(double sigma, int reach, int x, int edge) {
    double inside = 0, total = 0;
    for (int dx = -reach; dx <= reach; ++dx) {
        const double weight = std::exp(-dx * dx / (2 * sigma * sigma));
        total += weight;
        if (x + dx >= edge) inside += weight;
    }
    return inside / total;
}

}  // namespace

TEST(CoverageBlur, ABarsEdgesSpreadAsTheGaussianSaysAndItsMiddleStaysFull) {
    // A bar from column 20 to 99, rows 10 to 29, in a 120 × 40 plane.
    const int width = 120, height = 40;
    std::vector<float> plane(size_t(width) * height, 0.0f);
    for (int y = 10; y < 30; ++y)
        for (int x = 20; x < 100; ++x) plane[size_t(y) * width + x] = 1.0f;
    for (double sigma : {0.4, 0.8, 1.2, 1.6}) {
        const auto blurred = ui::blurCoverage(plane, width, height, ui::gaussianTaps(sigma, 4));
        for (int x = 14; x <= 26; ++x)
            EXPECT_NEAR(blurred[size_t(20) * width + x], blurredEdge(sigma, 4, x, 20), 1e-4) << "sigma " << sigma << " column " << x;
        EXPECT_NEAR(blurred[size_t(20) * width + 60], 1.0, 1e-4);
        // Above the bar it fades in the same way, and nothing reaches past four pixels.
        EXPECT_NEAR(blurred[size_t(9) * width + 60], blurredEdge(sigma, 4, 9, 10), 1e-4);
        EXPECT_EQ(blurred[size_t(5) * width + 60], 0.0f);
    }
}

TEST(CoverageBlur, APlaneIsPaintedInTheColourWithItsAlphaPremultiplied) {
    const std::vector<float> plane{0.0f, 0.5f, 1.0f};
    const QImage painted = ui::paintCoverage(plane, 3, 1, QColor(255, 0, 0, 128));
    EXPECT_EQ(painted.pixel(0, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(qAlpha(painted.pixel(2, 0)), 128);
    EXPECT_EQ(qAlpha(painted.pixel(1, 0)), 64);
    const QImage picture = painted.copy();
    EXPECT_EQ(ui::coverageOf(picture)[2], 128.0f / 255.0f);
}
