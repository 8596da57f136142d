/*
 * Rewrites a FLAC file's metadata with new Vorbis comments and an optional cover. write turns a
 * track into ARTIST, TITLE and ALBUM comments and drops artwork that cannot fit in one block. It
 * then calls rewrite, which reads the existing blocks through FlacBlockReader, keeping the first
 * STREAMINFO, the comments of the last VORBIS_COMMENT and the audio offset. The merged blocks and
 * the audio bytes are written to a hidden temporary file beside the original, which then replaces
 * the original. Every failure throws TagError and removes the temporary file, leaving the original
 * in place.
 */
#include "library/FlacTagger.h"

#include "library/FileHandle.h"
#include "library/FlacBlockReader.h"

#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <QtEndian>

#include <vector>

namespace FlacTagger {
namespace {

constexpr char vendor[] = "Tundra Music";
// 1 MiB per read when copying the audio frames.
constexpr qint64 copyChunkSize = 1 << 20;
// Eight 32-bit fields: type, MIME length, description length, width, height, depth, colour count,
// data length.
constexpr qsizetype pictureFixedSize = 32;
constexpr quint32 frontCover = 3;

void appendLittleEndian32(QByteArray& out, quint32 value) {
    // Vorbis comment lengths are little-endian: 0x01020304 is appended as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) out.append(char((value >> shift) & 0xFF));
}

void appendBigEndian32(QByteArray& out, quint32 value) {
    // PICTURE fields are big-endian: 0x01020304 is appended as 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8) out.append(char((value >> shift) & 0xFF));
}

QByteArray mimeType(const QByteArray& image) {
    if (image.startsWith("\xFF\xD8\xFF")) return "image/jpeg";
    if (image.startsWith("\x89PNG\r\n\x1A\n")) return "image/png";
    // Readers show a picture only under its real type.
    if (image.startsWith("GIF87a") || image.startsWith("GIF89a")) return "image/gif";
    // A WebP file is a RIFF container whose bytes 8 to 11 spell the format.
    if (image.startsWith("RIFF") && image.mid(8, 4) == "WEBP") return "image/webp";
    if (image.startsWith("BM")) return "image/bmp";
    return "application/octet-stream";
}

bool pictureFits(const QByteArray& image) {
    // The whole PICTURE body must fit in 24 bits: a JPEG of 16777000 bytes needs 32 + 10 +
    // 16777000 = 16777042 bytes and fits, while one of 16777200 bytes does not.
    return pictureFixedSize + mimeType(image).size() + image.size() <= qsizetype(FlacBlockHeader::maxLength);
}

QByteArray makeVorbisComment(const QList<Comment>& comments) {
    QByteArray body;
    // The length leaves out the array's terminating null.
    appendLittleEndian32(body, quint32(sizeof vendor - 1));
    body.append(vendor);
    appendLittleEndian32(body, quint32(comments.size()));
    for (const Comment& comment : comments) {
        // The length counts UTF-8 bytes, not characters: "TITLE=Été" takes 11 bytes.
        const QByteArray entry = comment.key.toUtf8() + '=' + comment.value.toUtf8();
        appendLittleEndian32(body, quint32(entry.size()));
        body.append(entry);
    }
    return body;
}

QByteArray makePicture(const QByteArray& image) {
    const QByteArray mime = mimeType(image);
    QByteArray body;
    body.reserve(pictureFixedSize + mime.size() + image.size());
    appendBigEndian32(body, frontCover);
    appendBigEndian32(body, quint32(mime.size()));
    body.append(mime);
    for (int field = 0; field < 5; ++field) appendBigEndian32(body, 0);  // description, size, colours
    appendBigEndian32(body, quint32(image.size()));
    body.append(image);
    return body;
}

// New comments first; older ones follow unless the list already holds exactly the same pair.
QList<Comment> mergeComments(const QList<Comment>& fresh, const QList<Comment>& existing) {
    QList<Comment> merged = fresh;
    QSet<QString> present;  // "key=value": a key never holds "=", so the text names the pair exactly
    for (const Comment& c : fresh) present.insert(c.key + u'=' + c.value);
    for (const Comment& c : existing) {
        // This also removes repeats among the existing comments themselves, while repeats within
        // fresh stay. Matching is case-sensitive: fresh ARTIST=A with existing ARTIST=A, artist=A
        // and ARTIST=B gives ARTIST=A, artist=A, ARTIST=B.
        if (present.contains(c.key + u'=' + c.value)) continue;
        present.insert(c.key + u'=' + c.value);
        merged.append(c);
    }
    return merged;
}

struct ExistingMetadata {
    QByteArray streamInfo;
    QList<Comment> comments;
    // The file position of the first audio frame, right after the last metadata block.
    qint64 audioOffset = 0;
};

QString faultText(FlacBlockReader::Fault fault) {
    using Fault = FlacBlockReader::Fault;
    switch (fault) {
    case Fault::noStreamInfoFirst: return QStringLiteral("缺少 STREAMINFO 块");
    case Fault::badStreamInfo: return QStringLiteral("STREAMINFO 块长度不是 %1").arg(FlacBlockReader::streamInfoLength);
    case Fault::tooManyBlocks: return QStringLiteral("元数据块多于 %1 个").arg(FlacBlockReader::maxBlocks);
    case Fault::tooLarge: return QStringLiteral("元数据总长超过 %1 字节").arg(FlacBlockReader::maxMetadataBytes);
    case Fault::none:
    case Fault::truncatedHeader: break;
    }
    // A truncated header, and none, which a failed readHeader does not leave, both give the
    // incomplete-header text.
    return QStringLiteral("元数据块头不完整");
}

ExistingMetadata readExistingMetadata(FileHandle& file, const QString& path) {
    FlacBlockReader reader(file);
    if (!reader.readMarker()) throw TagError(TagError::Kind::notFlac, path);
    ExistingMetadata found;
    bool haveStreamInfo = false;
    for (;;) {
        const std::optional<FlacBlockHeader> header = reader.readHeader();
        if (!header) throw TagError(TagError::Kind::malformed, faultText(reader.fault()));
        // Only the bodies that are kept get read; padding, seek tables, old pictures and any later
        // STREAMINFO are skipped and not carried into the new file.
        const bool wanted = header->type == quint8(BlockType::vorbisComment) ||
                            (header->type == quint8(BlockType::streamInfo) && !haveStreamInfo);
        std::optional<QByteArray> body;
        if (wanted) body = reader.readBody(*header);
        // A skipped body must also fit in the file, or the audio offset would point past its end.
        const bool complete = wanted ? body.has_value() : reader.skipBody(*header);
        if (!complete) {
            throw TagError(TagError::Kind::malformed,
                           QStringLiteral("块 %1 声明长度 %2，实际不足").arg(header->type).arg(header->length));
        }
        if (header->type == quint8(BlockType::vorbisComment)) {
            // Each VORBIS_COMMENT replaces the comments found earlier, so only the last one is
            // kept.
            found.comments = parseVorbisComment(*body);
        } else if (body) {
            found.streamInfo = *body;
            haveStreamInfo = true;
        }
        if (header->isLast) break;
    }
    if (!haveStreamInfo) throw TagError(TagError::Kind::malformed, QStringLiteral("缺少 STREAMINFO 块"));
    // After the last block's body the reader stands at the audio frames.
    found.audioOffset = reader.offset();
    return found;
}

QByteArray metadataBytes(const std::vector<std::pair<BlockType, QByteArray>>& blocks) {
    // Starts with the 4 marker bytes; the array's terminating null is not copied.
    QByteArray out(FlacBlockReader::marker);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto& [type, body] = blocks[i];
        // Only the final block gets the last-block flag; the order is STREAMINFO, VORBIS_COMMENT,
        // then an optional PICTURE.
        out += FlacBlockHeader{quint8(type), i + 1 == blocks.size(), quint32(body.size())}.encode();
        out += body;
    }
    return out;
}

// Writes the new metadata and the audio frames into `temporary`; false with `error` set on failure.
bool writeReplacement(FileHandle& source, qint64 audioOffset, const QByteArray& metadata, int permissions,
                      FileHandle& temporary, QString& error) {
    // The original's permissions are applied before any content is written.
    if (!temporary.setPermissions(permissions) || !temporary.writeAll(metadata.constData(), metadata.size())) {
        error = temporary.errorText();
        return false;
    }
    // The copy starts at the first audio frame; the old metadata is left behind.
    if (!source.seek(audioOffset)) {
        error = source.errorText();
        return false;
    }
    QByteArray chunk(copyChunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(chunk.data(), chunk.size());
        if (n < 0) {
            error = source.errorText();
            return false;
        }
        // A read of 0 bytes marks the end of the source.
        if (n == 0) break;
        if (!temporary.writeAll(chunk.constData(), n)) {
            error = temporary.errorText();
            return false;
        }
    }
    // The data is synced before closing, so it is on disk before it replaces the original.
    if (!temporary.sync() || !temporary.close()) {
        error = temporary.errorText();
        return false;
    }
    return true;
}

void rewrite(const QString& path, const QList<Comment>& comments, const std::optional<QByteArray>& artwork) {
    FileHandle source = FileHandle::openForReading(path);
    if (!source.isOpen()) {
        throw TagError(TagError::Kind::ioFailed,
                       QStringLiteral("无法打开 ") + path + QStringLiteral(": ") + source.errorText());
    }
    const ExistingMetadata existing = readExistingMetadata(source, path);

    std::vector<std::pair<BlockType, QByteArray>> blocks;
    blocks.emplace_back(BlockType::streamInfo, existing.streamInfo);
    QByteArray commentBody = makeVorbisComment(mergeComments(comments, existing.comments));
    // A longer body cannot be described by the 24-bit length field: the file would be corrupt.
    if (commentBody.size() > qsizetype(FlacBlockHeader::maxLength)) {
        throw TagError(TagError::Kind::tooLarge, QStringLiteral("块 %1 长度 %2 超出上限 %3")
                                                     .arg(quint8(BlockType::vorbisComment))
                                                     .arg(commentBody.size())
                                                     .arg(FlacBlockHeader::maxLength));
    }
    blocks.emplace_back(BlockType::vorbisComment, std::move(commentBody));
    // Empty artwork adds no PICTURE, and old pictures were not kept, so the new file has none.
    if (artwork && !artwork->isEmpty()) blocks.emplace_back(BlockType::picture, makePicture(*artwork));

    // A negative value means the permissions are unknown; 0644 is used in that case.
    const int permissions = source.permissions();
    const QFileInfo info(path);
    // For /music/a.flac this is /music/.a.flac.tag-<upper-case UUID>: hidden by the dot, in the
    // same folder, and unique.
    const QString temporaryPath = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                  QStringLiteral(".tag-") +
                                  QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Created with 0600 until writeReplacement applies the original's permissions.
    FileHandle temporary = FileHandle::create(temporaryPath, true, 0600);
    if (!temporary.isOpen()) {
        throw TagError(TagError::Kind::ioFailed, QStringLiteral("无法创建临时文件 ") + temporaryPath);
    }
    QString error;
    if (!writeReplacement(source, existing.audioOffset, metadataBytes(blocks), permissions >= 0 ? permissions : 0644,
                          temporary, error)) {
        // The handle is closed before the file is removed.
        temporary.close();
        removeFileQuietly(temporaryPath);
        throw TagError(TagError::Kind::ioFailed, error);
    }
    // When the replacement fails, the original stays as it was and only the temporary file is
    // removed.
    if (!replaceFile(temporaryPath, path, error)) {
        removeFileQuietly(temporaryPath);
        throw TagError(TagError::Kind::ioFailed, QStringLiteral("替换原文件失败: ") + error);
    }
}

}  // namespace

// For notFlac the detail is the path, for malformed the fault; ioFailed and tooLarge share the
// write-failure prefix.
QString TagError::description() const {
    switch (kind_) {
    case Kind::notFlac: return QStringLiteral("不是 FLAC 文件: ") + detail_;
    case Kind::malformed: return QStringLiteral("FLAC 结构异常: ") + detail_;
    case Kind::ioFailed:
    case Kind::tooLarge: return QStringLiteral("写入 FLAC 标签失败: ") + detail_;
    }
    return detail_;
}

void write(const std::optional<TrackInfo>& track, const QString& flacPath) {
    if (!track) return;
    QList<Comment> comments;
    if (!track->artist.isEmpty()) comments.append({QStringLiteral("ARTIST"), track->artist});
    if (!track->title.isEmpty()) comments.append({QStringLiteral("TITLE"), track->title});
    if (!track->album.isEmpty()) comments.append({QStringLiteral("ALBUM"), track->album});
    std::optional<QByteArray> artwork = track->artwork;
    // Artwork that is too large is dropped without an error, and the comments are still written.
    if (artwork && !pictureFits(*artwork)) artwork.reset();
    // With nothing to write, the file is not opened.
    if (comments.isEmpty() && !artwork) return;
    rewrite(flacPath, comments, artwork);
}

QList<Comment> parseVorbisComment(const QByteArray& body) {
    QList<Comment> comments;
    const qint64 size = body.size();
    const char* data = body.constData();
    if (size < 4) return comments;
    // Skips the vendor string: with a vendor length of 12 the count is read from bytes 16 to 19.
    qint64 at = 4 + qint64(qFromLittleEndian<quint32>(data));
    // The at > size test also stops an oversized vendor length from being read past the end.
    if (at > size || size - at < 4) return comments;
    const quint32 count = qFromLittleEndian<quint32>(data + at);
    at += 4;
    for (quint32 i = 0; i < count; ++i) {
        // A count larger than the entries present stops at the end of the body.
        if (size - at < 4) break;
        const qint64 length = qFromLittleEndian<quint32>(data + at);
        at += 4;
        // The length is held in 64 bits, so a declared 4 GiB entry cannot overflow the comparison.
        if (length > size - at) break;
        const QString entry = QString::fromUtf8(data + at, qsizetype(length));
        at += length;
        const qsizetype split = entry.indexOf(u'=');
        // An entry without "=" is skipped; splitting at the first "=" lets values contain "=".
        if (split < 0) continue;
        comments.append({entry.left(split), entry.mid(split + 1)});
    }
    return comments;
}

}  // namespace FlacTagger
