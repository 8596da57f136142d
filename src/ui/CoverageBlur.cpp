/*
 * Blurs a one-colour picture through its alpha alone. coverageOf reads each pixel's alpha into a
 * float plane, and blurCoverage applies the taps from gaussianTaps along rows, then columns.
 * paintCoverage turns the plane back into a premultiplied image in one colour. The plane is
 * row-major, so every step must be given the same width and height.
 */
#include "ui/CoverageBlur.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// One pass over the plane, along rows (step 1) or columns (step width).
std::vector<float> blurPass(const std::vector<float>& plane, int width, int height, bool alongRows,
                            const std::vector<float>& taps) {
    // Taps have odd length 2·reach+1, so reach is the number of taps on each side of the centre.
    const int reach = int(taps.size() / 2);
    std::vector<float> out(plane.size(), 0.0f);
    const int length = alongRows ? width : height;
    const int lines = alongRows ? height : width;
    const int step = alongRows ? 1 : width;
    for (int line = 0; line < lines; ++line) {
        const int start = alongRows ? line * width : line;
        for (int i = 0; i < length; ++i) {
            float sum = 0;
            for (int k = -reach; k <= reach; ++k) {
                const int j = i + k;
                // Neighbours past a line's ends are skipped, not clamped, so edges fade: at i = 0
                // with reach 2, only the centre and right-hand weights count.
                if (j >= 0 && j < length) sum += plane[start + j * step] * taps[k + reach];
            }
            out[start + i * step] = sum;
        }
    }
    return out;
}

}  // namespace

std::vector<float> gaussianTaps(double deviation, int reach) {
    // Clamping the deviation at 0.01 keeps the division away from zero; so narrow a curve puts
    // nearly all the weight on the centre tap.
    const double twoVariances = 2 * std::max(deviation, 0.01) * std::max(deviation, 0.01);
    std::vector<float> taps(size_t(2 * reach + 1));
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) sum += taps[size_t(i + reach)] = float(std::exp(-(i * i) / twoVariances));
    // Dividing by the sum makes the weights add to one. E.g. deviation 1 and reach 1 give raw
    // weights 0.607, 1, 0.607 (sum 2.213), which become about 0.274, 0.452, 0.274.
    for (float& tap : taps) tap = float(tap / sum);
    return taps;
}

std::vector<float> coverageOf(const QImage& picture) {
    // Converting first gives every pixel as a 32-bit premultiplied QRgb, whatever the input
    // format.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<float> plane(size_t(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) plane[size_t(y) * image.width() + x] = float(qAlpha(line[x])) / 255.0f;
    }
    return plane;
}

std::vector<float> blurCoverage(const std::vector<float>& plane, int width, int height,
                                const std::vector<float>& taps) {
    return blurPass(blurPass(plane, width, height, true, taps), width, height, false, taps);
}

QImage paintCoverage(const std::vector<float>& plane, int width, int height, const QColor& color) {
    QImage painted(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(painted.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Clamping keeps summed float error inside 0 to 1, then the colour's alpha scales it.
            // Each channel is multiplied by that same alpha, so coverage 0.5 in opaque red gives
            // (128, 0, 0, 128).
            const double alpha = std::clamp(double(plane[size_t(y) * width + x]), 0.0, 1.0) * color.alphaF();
            line[x] = qRgba(qRound(color.red() * alpha), qRound(color.green() * alpha), qRound(color.blue() * alpha),
                            qRound(255 * alpha));
        }
    }
    return painted;
}

}  // namespace ui
