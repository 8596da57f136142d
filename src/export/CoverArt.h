#pragma once

#include <QByteArray>

#include <optional>

// Cover pictures for the M4A "covr" atom, which types its data as JPEG or PNG only: players that read
// the type show nothing for a GIF, WEBP or BMP typed as JPEG.
namespace CoverArt {

// JPEG and PNG bytes as they are; any other picture the image readers know as PNG; none when the
// bytes are no picture they can read.
std::optional<QByteArray> forM4a(const QByteArray& bytes);

}  // namespace CoverArt
