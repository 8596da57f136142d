#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// Covers as images: whatever format the image plugins read (PNG, JPEG, TIFF, WebP...). Bytes that do not
// decode give a null image, and the view shows its placeholder.
namespace ArtworkImage {

QImage decode(const std::optional<QByteArray>& data);

// The picture filling `size`, scaled to cover it and cut evenly at the sides that stick out, its corners
// rounded over `cornerRadius` pixels (transparent outside, smooth edges). A cover is shaped once here,
// where it is decoded, rather than masked by the window on every frame.
QImage fitRounded(const QImage& image, QSize size, double cornerRadius);

}  // namespace ArtworkImage
