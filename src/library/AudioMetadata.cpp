/*
 * Reads title, artist, album, duration and cover art from an audio file. A FLAC file is read by
 * walking its metadata blocks: STREAMINFO gives the duration, Vorbis comments give the texts, and
 * a PICTURE block gives the cover. Any other file goes through FFmpeg, which reads through a
 * custom I/O context that stops at readableAudioEnd. TagLib texts then replace FFmpeg's tags
 * wherever TagLib's are not empty. A FLAC file with neither title nor artist takes the results of
 * the generic path to fill its gaps.
 */
#include "library/AudioMetadata.h"

#include "library/FileHandle.h"
#include "library/FileName.h"
#include "library/FlacBlockReader.h"
#include "library/FlacTagger.h"
#include "library/ReadableAudioEnd.h"
#include "library/TagLibTags.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

namespace AudioMetadata {
namespace {

// Outside files decide nothing but their own content: only the local file itself, and only the
// demuxers of the audio formats the library admits (no playlists or scripts that open other files).
constexpr char allowedProtocols[] = "file";
constexpr char allowedFormats[] = "mp3,mov,aac,wav,aiff,caf,flac";

// STREAMINFO packs the sample rate into 20 bits (byte 10, byte 11 and the top nibble of byte 12)
// and the total sample count into 36 bits (the low nibble of byte 13, then bytes 14 to 17). For
// example, 0x0A,0xC4,0x4_ gives 40960+3136+4 = 44100 Hz, and 441000 samples at that rate is 10 s.
// A rate of 0 gives 0.
double streamInfoDuration(const QByteArray& body) {
    if (body.size() < 18) return 0;
    const auto byte = [&body](int i) { return quint64(uchar(body[i])); };
    const quint64 sampleRate = byte(10) * 4096 + byte(11) * 16 + (byte(12) >> 4);
    const quint64 totalSamples = ((byte(13) & 15) << 32) + (byte(14) << 24) + (byte(15) << 16) + (byte(16) << 8) +
                                 byte(17);
    return sampleRate == 0 ? 0 : double(totalSamples) / double(sampleRate);
}

// A PICTURE body is laid out as: type, MIME length and text, description length and text, four
// 32-bit fields, then the data length and data. Every length is checked against the bytes left, so
// a length that claims too much gives none instead of a read past the end.
std::optional<QByteArray> parsePicture(const QByteArray& body) {
    const qint64 size = body.size();
    qint64 at = 0;
    // Reads a 32-bit number at the current place; false when it would run past the end.
    const auto next = [&](qint64& value) {
        if (size - at < 4) return false;
        value = qFromBigEndian<quint32>(body.constData() + at);
        at += 4;
        return true;
    };
    const auto skip = [&](qint64 length) {
        if (length > size - at) return false;
        at += length;
        return true;
    };
    qint64 value = 0;
    if (!next(value)) return std::nullopt;                       // picture type
    if (!next(value) || !skip(value)) return std::nullopt;       // MIME type
    if (!next(value) || !skip(value)) return std::nullopt;       // description
    if (!skip(16)) return std::nullopt;                          // width, height, depth, colours
    if (!next(value) || value > size - at) return std::nullopt;  // image length
    return body.mid(qsizetype(at), qsizetype(value));
}

// Keys are matched without regard to case. Each field takes the first non-empty value it meets,
// even across several comment blocks. Other keys are ignored.
void takeComments(const QByteArray& body, Info& info) {
    for (const FlacTagger::Comment& comment : FlacTagger::parseVorbisComment(body)) {
        const QString key = comment.key.toUpper();
        QString* field = key == u"TITLE"    ? &info.title
                         : key == u"ARTIST" ? &info.artist
                         : key == u"ALBUM"  ? &info.album
                                            : nullptr;
        if (field && field->isEmpty()) *field = comment.value;
    }
}

// Fills `info` from the blocks; stops quietly at the first damage, keeping what was found before it.
void walkBlocks(FlacBlockReader& reader, Info& info) {
    // Ends at the block marked last, or at a header, body or skip that cannot be read.
    for (;;) {
        const std::optional<FlacBlockHeader> header = reader.readHeader();
        if (!header) return;
        const auto type = FlacTagger::BlockType(header->type);
        const bool wanted = type == FlacTagger::BlockType::streamInfo || type == FlacTagger::BlockType::vorbisComment ||
                            (type == FlacTagger::BlockType::picture && !info.artwork);
        if (!wanted) {
            if (!reader.skipBody(*header)) return;
        } else {
            const std::optional<QByteArray> body = reader.readBody(*header);
            if (!body) return;
            if (type == FlacTagger::BlockType::picture)
                info.artwork = parsePicture(*body);
            else if (type == FlacTagger::BlockType::streamInfo && body->size() >= 18) {
                info.duration = streamInfoDuration(*body);
            } else if (type == FlacTagger::BlockType::vorbisComment)
                takeComments(*body, info);
        }
        if (header->isLast) return;
    }
}

// What FFmpeg may read of a file: its bytes up to `end`, where any damage it must not see begins.
struct IoView {
    FileHandle& file;
    // The byte offset at which reads stop. The file's own position serves as the read cursor.
    qint64 end;
};

// FFmpeg's reads and seeks on the view.
int readPacket(void* opaque, uint8_t* buffer, int size) {
    auto* view = static_cast<IoView*>(opaque);
    // The count is worked out from the current position, so after any seek the reads still stop at
    // end.
    const qint64 left = view->end - view->file.position();
    if (left <= 0) return AVERROR_EOF;
    const qint64 n = view->file.read(buffer, std::min<qint64>(size, left));
    if (n < 0) return AVERROR(EIO);
    // When the file holds fewer bytes than end, the early zero-byte read counts as end of file.
    return n == 0 ? AVERROR_EOF : int(n);
}

int64_t seekTo(void* opaque, int64_t offset, int whence) {
    auto* view = static_cast<IoView*>(opaque);
    // FFmpeg asks for the stream size. It gets end rather than the file size, so it never learns
    // of bytes past end.
    if (whence & AVSEEK_SIZE) return view->end;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: offset += view->file.position(); break;
    case SEEK_END: offset += view->end; break;
    default: return AVERROR(EINVAL);
    }
    // A seek past end is allowed; the next readPacket then sees nothing left and reports EOF.
    return offset >= 0 && view->file.seek(offset) ? offset : AVERROR(EINVAL);
}

struct IoCloser {
    void operator()(AVIOContext* io) const {
        // avio_context_free leaves the buffer alone, and FFmpeg may have swapped the buffer for
        // another. So the context's current buffer is freed first.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

AVIOContext* openIo(IoView& view) {
    constexpr int bufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    if (!buffer) return nullptr;
    // The context is read-only with no write callback. Its opaque points at view, which must
    // outlive it.
    AVIOContext* io = avio_alloc_context(buffer, bufferSize, 0, &view, &readPacket, nullptr, &seekTo);
    // When the context cannot be made, the buffer is still ours to free.
    if (!io) av_free(buffer);
    return io;
}

struct ContextCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

// The file-level dictionary is tried first, then only the first audio stream.
QString tag(const AVFormatContext* context, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(context->metadata, key, nullptr, 0);
    // Some containers keep the tags with the audio stream rather than the file.
    for (unsigned i = 0; !entry && i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            entry = av_dict_get(context->streams[i]->metadata, key, nullptr, 0);
            break;
        }
    }
    return entry ? QString::fromUtf8(entry->value) : QString();
}

// Copies the first attached-picture stream that has a non-empty packet.
std::optional<QByteArray> attachedPicture(const AVFormatContext* context) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->attached_pic.size > 0) {
            return QByteArray(reinterpret_cast<const char*>(stream->attached_pic.data), stream->attached_pic.size);
        }
    }
    return std::nullopt;
}

// Without a header that states it (Xing, Info, VBRI), FFmpeg guesses an MP3's length from the bit rate
// of its first frames, far off for a variable bit rate: the frames are counted instead.
std::optional<double> mp3FramesDuration(AVFormatContext* context) {
    // Runs only for the mp3 demuxer, and only when FFmpeg's duration was estimated from the bit
    // rate.
    if (std::strcmp(context->iformat->name, "mp3") != 0 ||
        context->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
        return std::nullopt;
    const int audio = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio < 0) return std::nullopt;
    AVPacket* packet = av_packet_alloc();
    if (!packet) return std::nullopt;
    int64_t total = 0;
    // Reads the whole file once. The position left at its end does not matter, since the tags and
    // cover read later come from dictionaries and stored packets.
    while (av_read_frame(context, packet) >= 0) {
        if (packet->stream_index == audio && packet->duration > 0) total += packet->duration;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Durations are in the stream's time base. For example, 10000 packets of 1152 at 1/44100 add
    // up to about 261.2 s.
    const double seconds = double(total) * av_q2d(context->streams[audio]->time_base);
    // With no packet durations, the caller falls back to the container's duration.
    if (total <= 0 || !std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

// Length, cover and tags through FFmpeg, which reads through our descriptor; the name only helps it
// guess the format.
Info readWithFfmpeg(FileHandle& file, const QString& path) {
    Info info;
    IoView view{file, readableAudioEnd(file)};
    // Declared after view and before context, so the context is destroyed first, then io, then the
    // view it points at.
    const std::unique_ptr<AVIOContext, IoCloser> io(openIo(view));
    if (!io) return info;
    AVFormatContext* opened = avformat_alloc_context();
    if (!opened) return info;
    opened->pb = io.get();
    // With custom I/O, avformat_close_input leaves pb alone, and IoCloser frees it afterwards.
    opened->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", allowedProtocols, 0);
    av_dict_set(&options, "format_whitelist", allowedFormats, 0);
    // With pb set, no protocol opens the name. It is only the bare file name, kept for format
    // probing by extension.
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    const int status = avformat_open_input(&opened, name.constData(), nullptr, &options);  // frees it on failure
    av_dict_free(&options);
    if (status < 0) return info;
    const std::unique_ptr<AVFormatContext, ContextCloser> context(opened);
    avformat_find_stream_info(context.get(), nullptr);  // a failure still leaves the tags readable

    if (const std::optional<double> counted = mp3FramesDuration(context.get())) {
        info.duration = *counted;
    } else if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        // The container duration is in AV_TIME_BASE units. For example, 183500000 gives 183.5 s.
        const double seconds = double(context->duration) / AV_TIME_BASE;
        if (std::isfinite(seconds)) info.duration = seconds;
    }
    info.title = tag(context.get(), "title");
    info.artist = tag(context.get(), "artist");
    info.album = tag(context.get(), "album");
    info.artwork = attachedPicture(context.get());
    return info;
}

}  // namespace

Info read(const QString& path) {
    if (FileName::extension(path).toLower() == u"flac") {
        // readFlac gives none only when the file cannot be opened or lacks the marker. Damage
        // after that still returns what was found.
        if (std::optional<Info> info = readFlac(path)) return *info;
    }
    return readGeneric(path);
}

std::optional<Info> readFlac(const QString& path) {
    FileHandle file = FileHandle::openForReading(path);
    if (!file.isOpen()) return std::nullopt;
    FlacBlockReader reader(file);
    if (!reader.readMarker()) return std::nullopt;
    Info info;
    walkBlocks(reader, info);
    // Closed before readGeneric opens the file again.
    file.close();
    // Taken only when both are empty. Title and artist come from the generic read as they are,
    // while album, duration and artwork only fill gaps.
    if (info.title.isEmpty() && info.artist.isEmpty()) {
        const Info generic = readGeneric(path);
        info.title = generic.title;
        info.artist = generic.artist;
        if (info.album.isEmpty()) info.album = generic.album;
        if (info.duration == 0) info.duration = generic.duration;
        if (!info.artwork) info.artwork = generic.artwork;
    }
    return info;
}

Info readGeneric(const QString& path) {
    FileHandle file = FileHandle::openForReading(path);
    // A file that cannot be opened gives an all-empty Info with duration 0.
    if (!file.isOpen()) return Info{};
    Info info = readWithFfmpeg(file, path);
    // The TagLib texts come after FFmpeg's and win wherever they are not empty.
    if (const auto texts = TagLibTags::read(file.descriptor(), FileName::extension(path).toLower())) {
        if (!texts->title.isEmpty()) info.title = texts->title;
        if (!texts->artist.isEmpty()) info.artist = texts->artist;
        if (!texts->album.isEmpty()) info.album = texts->album;
    }
    return info;
}

}  // namespace AudioMetadata
