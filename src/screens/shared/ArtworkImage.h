#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// Covers as images: whatever format the image plugins read (PNG, JPEG, TIFF, WebP...). Bytes that do not
// decode give a null image, and the view shows its placeholder.
namespace ArtworkImage {

QImage decode(const std::optional<QByteArray>& data);

}  // namespace ArtworkImage
