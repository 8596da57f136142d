#include "library/ChunkedAudioFile.h"

#include <QtEndian>

#include <cstring>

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

}  // namespace

qint64 chunkedAudioReadableEnd(FileHandle& file) {
    const qint64 size = file.size();
    char head[12];
    if (file.readAt(0, head, 12) != 12) return size;
    const Framing* framing = nullptr;
    for (const Framing& f : kFramings) {
        if (std::memcmp(head, f.fileTag, 4) == 0 &&
            (std::memcmp(head + 8, f.kinds[0], 4) == 0 || std::memcmp(head + 8, f.kinds[1], 4) == 0))
            framing = &f;
    }
    if (!framing) return size;
    constexpr int mostChunks = 1024;  // real files hold a handful; the walk stays short on any input
    qint64 at = 12;
    for (int i = 0; i < mostChunks && size - at >= 8; ++i) {
        char chunk[8];
        if (file.readAt(at, chunk, 8) != 8) return size;
        const qint64 length = framing->bigEndian ? qFromBigEndian<quint32>(chunk + 4) : qFromLittleEndian<quint32>(chunk + 4);
        if (length > size - at - 8) return std::memcmp(chunk, framing->soundChunk, 4) == 0 ? size : at;
        at += 8 + length + (length & 1);
    }
    return size;
}
