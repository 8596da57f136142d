#pragma once

#include "library/FileHandle.h"

#include <QByteArray>

#include <optional>

// The 4-byte header in front of every FLAC metadata block: last-block flag, type, 24-bit body length.
struct FlacBlockHeader {
    static constexpr quint32 maxLength = 0xFFFFFF;

    quint8 type = 0;
    bool isLast = false;
    quint32 length = 0;

    static FlacBlockHeader decode(const uchar bytes[4]);
    QByteArray encode() const;
};

// Walks the metadata blocks at the start of a FLAC file. Declared lengths are checked against what the
// file holds before anything is allocated, so a damaged or hostile file never makes us allocate or read
// more than it has.
class FlacBlockReader {
public:
    static constexpr char marker[] = "fLaC";

    explicit FlacBlockReader(FileHandle& file) : file_(file) {}

    // Reads the marker; false when it cannot be read or is not "fLaC".
    bool readMarker();
    // The next block's header; none when fewer than 4 bytes can be read.
    std::optional<FlacBlockHeader> readHeader();
    // The body the header declares; none when the file holds fewer bytes.
    std::optional<QByteArray> readBody(const FlacBlockHeader& header);
    // Passes over a body that is not needed; false when the file holds fewer bytes than declared.
    bool skipBody(const FlacBlockHeader& header);
    // Where the next block starts, or the audio frames after the last block.
    qint64 offset() const { return offset_; }

private:
    bool bodyFits(const FlacBlockHeader& header);

    FileHandle& file_;
    qint64 offset_ = 0;
    qint64 fileSize_ = -1;
};
