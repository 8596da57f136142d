#include "library/ReadableAudioEnd.h"

#include <QtEndian>

#include <cstring>
#include <optional>

namespace {

// How a format frames its chunks: the file's own tag and kinds, the byte order of chunk lengths, and
// the chunk holding the sound.
struct Framing {
    const char* fileTag;
    const char* kinds[2];
    bool bigEndian;
    const char* soundChunk;
};

constexpr Framing kFramings[] = {
    {"FORM", {"AIFF", "AIFC"}, true, "SSND"},
    {"RIFF", {"WAVE", "WAVE"}, false, "data"},
    {"RF64", {"WAVE", "WAVE"}, false, "data"},
    {"BW64", {"WAVE", "WAVE"}, false, "data"},
};

constexpr int kMostParts = 1024;  // real files hold a handful; the walks stay short on any input

// The whole length of the ID3v2 tag at `at` as its header states it; none when no tag starts there.
std::optional<qint64> id3v2Length(FileHandle& file, qint64 at) {
    uchar head[10];
    if (file.readAt(at, head, 10) != 10 || std::memcmp(head, "ID3", 3) != 0 || head[3] == 0xFF || head[4] == 0xFF ||
        (head[6] | head[7] | head[8] | head[9]) & 0x80)
        return std::nullopt;
    const qint64 size = (qint64(head[6]) << 21) | (qint64(head[7]) << 14) | (qint64(head[8]) << 7) | qint64(head[9]);
    return 10 + size + ((head[5] & 0x10) ? 10 : 0);  // a footer repeats the header
}

const Framing* framingOf(FileHandle& file) {
    char head[12];
    if (file.readAt(0, head, 12) != 12) return nullptr;
    for (const Framing& f : kFramings) {
        if (std::memcmp(head, f.fileTag, 4) == 0 &&
            (std::memcmp(head + 8, f.kinds[0], 4) == 0 || std::memcmp(head + 8, f.kinds[1], 4) == 0))
            return &f;
    }
    return nullptr;
}

}  // namespace

qint64 readableAudioEnd(FileHandle& file) {
    const qint64 size = file.size();
    const Framing* framing = framingOf(file);
    if (!framing) {
        // Tags one after another at the start, as FFmpeg reads them.
        qint64 at = 0;
        for (int i = 0; i < kMostParts; ++i) {
            const std::optional<qint64> length = id3v2Length(file, at);
            if (!length) break;
            if (*length > size - at) return at;
            at += *length;
        }
        return size;
    }
    qint64 at = 12;
    for (int i = 0; i < kMostParts && size - at >= 8; ++i) {
        char chunk[8];
        if (file.readAt(at, chunk, 8) != 8) return size;
        const qint64 length = framing->bigEndian ? qFromBigEndian<quint32>(chunk + 4)
                                                 : qFromLittleEndian<quint32>(chunk + 4);
        if (length > size - at - 8) return std::memcmp(chunk, framing->soundChunk, 4) == 0 ? size : at;
        if (std::memcmp(chunk, "ID3 ", 4) == 0 || std::memcmp(chunk, "id3 ", 4) == 0) {
            const std::optional<qint64> tag = id3v2Length(file, at + 8);
            if (tag && *tag > length) return at;
        }
        at += 8 + length + (length & 1);
    }
    return size;
}
