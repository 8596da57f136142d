/*
 * Paints a blurred rounded-rectangle shadow from one cached image. Changing the corner radius,
 * blur radius or colour clears the cache through reshape. paint re-renders whenever the cache no
 * longer matches the item's device-pixel size or pixel ratio. render works only in device pixels,
 * so paint scales every length by the ratio first.
 */
#include "screens/now_playing/CoverShadow.h"

#include "ui/CoverageBlur.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

CoverShadow::CoverShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void CoverShadow::setCornerRadius(double radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    reshape();
}

void CoverShadow::setRadius(int radius) {
    // A negative radius is ignored, so the last valid one stays.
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
        // The painter lives in its own scope so painting has ended before coverageOf reads the
        // pixels.
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(radius, radius, frame.width(), frame.height()), cornerRadius, cornerRadius);
        painter.fillPath(path, Qt::black);
    }
    const std::vector<float> taps = ui::gaussianTaps((radius + 1) / 3.3333, radius);
    return ui::paintCoverage(ui::blurCoverage(ui::coverageOf(coverage), width, height, taps), width, height, color);
}

void CoverShadow::paint(QPainter* painter) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Example: a 120 × 120 item with radius 4 at ratio 2 gives reach 8 and wanted 240 × 240. The
    // frame is then 224 × 224, and render returns 224 + 2 × 8 = 240 pixels square, filling the
    // item exactly.
    const int reach = qRound(radius_ * ratio);
    const QSize wanted(qRound(width() * ratio), qRound(height() * ratio));
    if (image_.size() != wanted || image_.devicePixelRatio() != ratio) {
        image_ = render(wanted - QSize(2 * reach, 2 * reach), cornerRadius_ * ratio, reach, color_);
        // With the ratio set, drawImage lays the image over the item's logical size.
        image_.setDevicePixelRatio(ratio);
    }
    // When the item is too small to hold a frame, render returns a null image and nothing is
    // drawn.
    if (!image_.isNull()) painter->drawImage(QPointF(0, 0), image_);
}
