/*
 * Passes bytes that start with the JPEG or PNG signature through unchanged and re-encodes any
 * other readable picture as PNG in memory; otherwise gives none.
 */
#include "export/CoverArt.h"

#include <QBuffer>
#include <QImage>

namespace CoverArt {

std::optional<QByteArray> forM4a(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("\x89PNG\r\n\x1A\n")) return bytes;
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
    return png;
}

}  // namespace CoverArt
