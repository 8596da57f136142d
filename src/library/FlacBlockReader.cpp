/*
 * Decodes and encodes the 4-byte FLAC metadata block header, and walks the blocks that follow the
 * "fLaC" marker. readMarker must run first: it sets the offset to 4 and records the file size that
 * bodyFits compares against. Each readHeader decodes the next header from a 64 KiB buffer, checks
 * the STREAMINFO rule and the bounds, and moves past the header. The caller must then call
 * readBody or skipBody to move past the body before asking for the next header. A fault sticks:
 * once set, every later readHeader returns none.
 */
#include "library/FlacBlockReader.h"

#include <algorithm>
#include <cstring>

FlacBlockHeader FlacBlockHeader::decode(const uchar bytes[4]) {
    // Bit 7 of the first byte is the last-block flag and its low 7 bits the type; bytes 84 00 00
    // 28 give type 4, last, length 40.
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
    if (file_.readAt(0, bytes, 4) != 4 || std::memcmp(bytes, marker, 4) != 0) return false;
    offset_ = 4;
    fileSize_ = file_.size();
    // A negative size means the size is unknown, and bodyFits could not be trusted.
    return fileSize_ >= 0;
}

std::optional<FlacBlockHeader> FlacBlockReader::refuse(Fault fault) {
    fault_ = fault;
    return std::nullopt;
}

std::optional<FlacBlockHeader> FlacBlockReader::readHeader() {
    if (fault_ != Fault::none) return std::nullopt;
    if (blocks_ >= maxBlocks) return refuse(Fault::tooManyBlocks);
    const qint64 at = offset_ - bufferStart_;
    // Refill when the offset lies before the buffer or fewer than 4 bytes remain. With bytes
    // 0..65535 buffered and the offset at 65534, at+4 is 65538, so the buffer is reread from
    // 65534.
    if (at < 0 || at + 4 > buffer_.size()) {
        buffer_.resize(bufferSize);
        const qint64 n = file_.readAt(offset_, buffer_.data(), bufferSize);
        // A failed read leaves an empty buffer, which is reported as a truncated header.
        buffer_.resize(n < 0 ? 0 : qsizetype(n));
        bufferStart_ = offset_;
        if (buffer_.size() < 4) return refuse(Fault::truncatedHeader);
    }
    const FlacBlockHeader header =
        FlacBlockHeader::decode(reinterpret_cast<const uchar*>(buffer_.constData() + (offset_ - bufferStart_)));
    if (blocks_ == 0 && header.type != streamInfoType) return refuse(Fault::noStreamInfoFirst);
    if (blocks_ == 0 && header.length != streamInfoLength) return refuse(Fault::badStreamInfo);
    // Counted when the header is read, so bodies that are later skipped still count toward the
    // limit.
    metadataBytes_ += 4 + qint64(header.length);
    if (metadataBytes_ > maxMetadataBytes) return refuse(Fault::tooLarge);
    ++blocks_;
    offset_ += 4;
    return header;
}

bool FlacBlockReader::bodyFits(const FlacBlockHeader& header) const {
    // Checked before readBody allocates, so a declared length of 16 MiB in a 1 KiB file costs no
    // allocation.
    return fileSize_ - offset_ >= qint64(header.length);
}

std::optional<QByteArray> FlacBlockReader::readBody(const FlacBlockHeader& header) {
    if (!bodyFits(header)) return std::nullopt;
    QByteArray body(qsizetype(header.length), Qt::Uninitialized);
    // What the buffer already holds, then the rest straight from the file.
    const qint64 inBuffer = std::clamp<qint64>(bufferStart_ + buffer_.size() - offset_, 0, body.size());
    if (inBuffer > 0) std::memcpy(body.data(), buffer_.constData() + (offset_ - bufferStart_), size_t(inBuffer));
    const qint64 rest = body.size() - inBuffer;
    if (rest > 0 && file_.readAt(offset_ + inBuffer, body.data() + inBuffer, rest) != rest) return std::nullopt;
    offset_ += header.length;
    return body;
}

bool FlacBlockReader::skipBody(const FlacBlockHeader& header) {
    if (!bodyFits(header)) return false;
    // Nothing is read; only the offset moves, and the next readHeader refills the buffer if
    // needed.
    offset_ += header.length;
    return true;
}
