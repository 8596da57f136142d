#include "library/FlacBlockReader.h"

#include <cstring>

FlacBlockHeader FlacBlockHeader::decode(const uchar bytes[4]) {
    return {quint8(bytes[0] & 0x7F), (bytes[0] & 0x80) != 0,
            (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | quint32(bytes[3])};
}

QByteArray FlacBlockHeader::encode() const {
    const char bytes[4] = {char((isLast ? 0x80 : 0) | (type & 0x7F)), char((length >> 16) & 0xFF),
                           char((length >> 8) & 0xFF), char(length & 0xFF)};
    return QByteArray(bytes, 4);
}

bool FlacBlockReader::readMarker() {
    char bytes[4];
    if (file_.read(bytes, 4) != 4 || std::memcmp(bytes, marker, 4) != 0) return false;
    offset_ = 4;
    fileSize_ = file_.size();
    return fileSize_ >= 0;
}

std::optional<FlacBlockHeader> FlacBlockReader::readHeader() {
    uchar bytes[4];
    if (file_.read(bytes, 4) != 4) return std::nullopt;
    offset_ += 4;
    return FlacBlockHeader::decode(bytes);
}

bool FlacBlockReader::bodyFits(const FlacBlockHeader& header) {
    return fileSize_ - offset_ >= qint64(header.length);
}

std::optional<QByteArray> FlacBlockReader::readBody(const FlacBlockHeader& header) {
    if (!bodyFits(header)) return std::nullopt;
    QByteArray body(qsizetype(header.length), Qt::Uninitialized);
    if (file_.read(body.data(), body.size()) != body.size()) return std::nullopt;
    offset_ += header.length;
    return body;
}

bool FlacBlockReader::skipBody(const FlacBlockHeader& header) {
    if (!bodyFits(header) || !file_.seek(offset_ + header.length)) return false;
    offset_ += header.length;
    return true;
}
