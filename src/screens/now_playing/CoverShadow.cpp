#include "screens/now_playing/CoverShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <cmath>
#include <vector>

namespace {

std::vector<float> gaussianTaps(int radius) {
    const double deviation = (radius + 1) / 3.3333;
    std::vector<float> taps(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += taps[i + radius] = float(std::exp(-(i * i) / (2 * deviation * deviation)));
    for (float& tap : taps) tap = float(tap / sum);
    return taps;
}

// One pass of the separable blur over a width × height plane of coverage, along rows (step 1) or
// columns (step width); what lies beyond the plane counts as empty.
std::vector<float> blurPass(const std::vector<float>& plane, int width, int height, bool alongRows,
                            const std::vector<float>& taps) {
    const int radius = int(taps.size() / 2);
    std::vector<float> out(plane.size(), 0.0f);
    const int length = alongRows ? width : height;
    const int lines = alongRows ? height : width;
    const int step = alongRows ? 1 : width;
    for (int line = 0; line < lines; ++line) {
        const int start = alongRows ? line * width : line;
        for (int i = 0; i < length; ++i) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int j = i + k;
                if (j >= 0 && j < length) sum += plane[start + j * step] * taps[k + radius];
            }
            out[start + i * step] = sum;
        }
    }
    return out;
}

}  // namespace

CoverShadow::CoverShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void CoverShadow::setCornerRadius(double radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    reshape();
}

void CoverShadow::setRadius(int radius) {
    if (radius == radius_ || radius < 0) return;
    radius_ = radius;
    reshape();
}

void CoverShadow::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    reshape();
}

// The shape changed: the kept image no longer fits.
void CoverShadow::reshape() {
    image_ = {};
    update();
    Q_EMIT shapeChanged();
}

QImage CoverShadow::render(QSize frame, double cornerRadius, int radius, const QColor& color) {
    if (frame.isEmpty()) return {};
    const int width = frame.width() + 2 * radius, height = frame.height() + 2 * radius;
    QImage coverage(width, height, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(radius, radius, frame.width(), frame.height()), cornerRadius, cornerRadius);
        painter.fillPath(path, Qt::black);
    }
    std::vector<float> plane(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
        for (int x = 0; x < width; ++x) plane[size_t(y) * width + x] = float(qAlpha(line[x])) / 255.0f;
    }
    const std::vector<float> taps = gaussianTaps(radius);
    plane = blurPass(blurPass(plane, width, height, true, taps), width, height, false, taps);

    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double alpha = plane[size_t(y) * width + x] * color.alphaF();
            line[x] = qRgba(qRound(color.red() * alpha), qRound(color.green() * alpha), qRound(color.blue() * alpha),
                            qRound(255 * alpha));
        }
    }
    return shadow;
}

void CoverShadow::paint(QPainter* painter) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int reach = qRound(radius_ * ratio);
    const QSize wanted(qRound(width() * ratio), qRound(height() * ratio));
    if (image_.size() != wanted || image_.devicePixelRatio() != ratio) {
        image_ = render(wanted - QSize(2 * reach, 2 * reach), cornerRadius_ * ratio, reach, color_);
        image_.setDevicePixelRatio(ratio);
    }
    if (!image_.isNull()) painter->drawImage(QPointF(0, 0), image_);
}
