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

// Walks the metadata blocks at the start of a FLAC file. The file must open with a STREAMINFO block of
// its fixed length, and the walk gives up past a bound on the number and the total size of the blocks,
// so a damaged or hostile file (a marker followed by gigabytes of zeros reads as endless empty blocks)
// costs a few reads. Headers come from a buffer; declared lengths are checked against what the file
// holds before anything is allocated.
class FlacBlockReader {
public:
    static constexpr char marker[] = "fLaC";
    static constexpr quint8 streamInfoType = 0;
    static constexpr quint32 streamInfoLength = 34;
    // Far beyond any real file: a handful of blocks, the largest a picture of at most 16 MiB.
    static constexpr int maxBlocks = 1024;
    static constexpr qint64 maxMetadataBytes = qint64(64) << 20;

    // Why the walk cannot go on.
    enum class Fault {
        none,
        truncatedHeader,    // fewer than 4 bytes where a header belongs
        noStreamInfoFirst,  // the first block is not a STREAMINFO
        badStreamInfo,      // the first block is a STREAMINFO of another length
        tooManyBlocks,      // more than maxBlocks
        tooLarge,           // the blocks together exceed maxMetadataBytes
    };

    explicit FlacBlockReader(FileHandle& file) : file_(file) {}

    // Reads the marker; false when it cannot be read or is not "fLaC".
    bool readMarker();
    // The next block's header; none, with fault() telling why, when the walk cannot go on.
    std::optional<FlacBlockHeader> readHeader();
    // The body the header declares; none when the file holds fewer bytes.
    std::optional<QByteArray> readBody(const FlacBlockHeader& header);
    // Passes over a body that is not needed; false when the file holds fewer bytes than declared.
    bool skipBody(const FlacBlockHeader& header);
    // Where the next block starts, or the audio frames after the last block.
    qint64 offset() const { return offset_; }
    Fault fault() const { return fault_; }

private:
    static constexpr qint64 bufferSize = 64 * 1024;

    bool bodyFits(const FlacBlockHeader& header) const;
    std::optional<FlacBlockHeader> refuse(Fault fault);

    FileHandle& file_;
    qint64 offset_ = 0;
    qint64 fileSize_ = -1;
    QByteArray buffer_;  // file bytes from bufferStart_ on
    qint64 bufferStart_ = 0;
    int blocks_ = 0;
    qint64 metadataBytes_ = 0;
    Fault fault_ = Fault::none;
};
