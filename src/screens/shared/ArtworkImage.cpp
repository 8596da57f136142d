#include "screens/shared/ArtworkImage.h"

#include <QBuffer>
#include <QImageReader>

namespace ArtworkImage {

QImage decode(const std::optional<QByteArray>& data) {
    if (!data || data->isEmpty()) return {};
    QByteArray bytes = *data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

}  // namespace ArtworkImage
