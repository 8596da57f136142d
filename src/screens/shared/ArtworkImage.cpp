/*
 * Turns cover bytes into a QImage and shapes it into a rounded tile of a given size. decode gives
 * a null image for absent or empty bytes, and fitRounded passes a null image or an empty size
 * through unchanged.
 */
#include "screens/shared/ArtworkImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace ArtworkImage {

QImage decode(const std::optional<QByteArray>& data) {
    if (!data || data->isEmpty()) return {};
    // QBuffer needs a non-const array to point at, so the const optional's bytes are copied into
    // one that lives as long as the reader.
    QByteArray bytes = *data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the image, such as EXIF rotation, so covers show upright.
    reader.setAutoTransform(true);
    return reader.read();
}

QImage fitRounded(const QImage& image, QSize size, double cornerRadius) {
    if (image.isNull() || size.isEmpty()) return image;
    const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // E.g. a 200×100 image into 50×50 scales to 100×50, and the cut is (25, 0), so the middle 50
    // columns fill the tile.
    const QPoint cut((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2);
    QImage shaped(size, QImage::Format_ARGB32_Premultiplied);
    shaped.fill(Qt::transparent);
    QPainter painter(&shaped);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scaled);
    painter.setBrushOrigin(-cut);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(QPointF(0, 0), size), cornerRadius, cornerRadius);
    painter.drawPath(frame);
    return shaped;
}

}  // namespace ArtworkImage
