#include "library/AudioMetadata.h"

#include "library/AudioFileInput.h"
#include "library/FileHandle.h"
#include "library/FileName.h"
#include "library/FlacBlockReader.h"
#include "library/FlacTagger.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cmath>
#include <memory>

namespace AudioMetadata {
namespace {

double streamInfoDuration(const QByteArray& body) {
    if (body.size() < 18) return 0;
    const auto byte = [&body](int i) { return quint64(uchar(body[i])); };
    const quint64 sampleRate = byte(10) * 4096 + byte(11) * 16 + (byte(12) >> 4);
    const quint64 totalSamples = ((byte(13) & 15) << 32) + (byte(14) << 24) + (byte(15) << 16) +
                                 (byte(16) << 8) + byte(17);
    return sampleRate == 0 ? 0 : double(totalSamples) / double(sampleRate);
}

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
    if (!next(value)) return std::nullopt;                     // picture type
    if (!next(value) || !skip(value)) return std::nullopt;     // MIME type
    if (!next(value) || !skip(value)) return std::nullopt;     // description
    if (!skip(16)) return std::nullopt;                        // width, height, depth, colours
    if (!next(value) || value > size - at) return std::nullopt;  // image length
    return body.mid(qsizetype(at), qsizetype(value));
}

void takeComments(const QByteArray& body, Info& info) {
    for (const FlacTagger::Comment& comment : FlacTagger::parseVorbisComment(body)) {
        const QString key = comment.key.toUpper();
        QString* field = key == u"TITLE" ? &info.title
                       : key == u"ARTIST" ? &info.artist
                       : key == u"ALBUM"  ? &info.album
                                          : nullptr;
        if (field && field->isEmpty()) *field = comment.value;
    }
}

// Fills `info` from the blocks; stops quietly at the first damage, keeping what was found before it.
void walkBlocks(FlacBlockReader& reader, Info& info) {
    for (;;) {
        const std::optional<FlacBlockHeader> header = reader.readHeader();
        if (!header) return;
        const auto type = FlacTagger::BlockType(header->type);
        const bool wanted = type == FlacTagger::BlockType::streamInfo ||
                            type == FlacTagger::BlockType::vorbisComment ||
                            (type == FlacTagger::BlockType::picture && !info.artwork);
        if (!wanted) {
            if (!reader.skipBody(*header)) return;
        } else {
            const std::optional<QByteArray> body = reader.readBody(*header);
            if (!body) return;
            if (type == FlacTagger::BlockType::picture) info.artwork = parsePicture(*body);
            else if (type == FlacTagger::BlockType::streamInfo && body->size() >= 18) {
                info.duration = streamInfoDuration(*body);
            } else if (type == FlacTagger::BlockType::vorbisComment) takeComments(*body, info);
        }
        if (header->isLast) return;
    }
}

struct ContextCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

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

std::optional<QByteArray> attachedPicture(const AVFormatContext* context) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->attached_pic.size > 0) {
            return QByteArray(reinterpret_cast<const char*>(stream->attached_pic.data), stream->attached_pic.size);
        }
    }
    return std::nullopt;
}

}  // namespace

Info read(const QString& path) {
    if (FileName::extension(path).toLower() == u"flac") {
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
    file.close();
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
    Info info;
    AVFormatContext* opened = nullptr;
    if (openAudioInput(path, &opened) < 0) return info;
    const std::unique_ptr<AVFormatContext, ContextCloser> context(opened);
    avformat_find_stream_info(context.get(), nullptr);  // a failure still leaves the tags readable

    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        const double seconds = double(context->duration) / AV_TIME_BASE;
        if (std::isfinite(seconds)) info.duration = seconds;
    }
    info.title = tag(context.get(), "title");
    info.artist = tag(context.get(), "artist");
    info.album = tag(context.get(), "album");
    info.artwork = attachedPicture(context.get());
    return info;
}

}  // namespace AudioMetadata
