#include "library/LyricsStore.h"

#include "core/Log.h"
#include "library/FileHandle.h"
#include "library/FileName.h"
#include "library/LyricsParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace LyricsStore {

QString sidecarPath(const QString& audioPath) { return FileName::withoutExtension(audioPath) + QStringLiteral(".lrc"); }

namespace {

// The bytes of a sidecar of at most maxSidecarBytes; none when it cannot be read or is larger (logged).
std::optional<QByteArray> readSidecar(const QString& path) {
    FileHandle file = FileHandle::openForReading(path);
    if (!file.isOpen()) return std::nullopt;
    const qint64 size = file.size();
    // One byte more than allowed tells a file at the limit from a larger one, also when it grew meanwhile.
    QByteArray bytes(qsizetype(std::clamp<qint64>(size, 0, maxSidecarBytes) + 1), Qt::Uninitialized);
    qint64 done = file.read(bytes.data(), bytes.size());
    while (done == bytes.size() && done <= maxSidecarBytes) {
        bytes.resize(std::min<qsizetype>(bytes.size() + 64 * 1024, maxSidecarBytes + 1));
        const qint64 more = file.read(bytes.data() + done, bytes.size() - done);
        if (more <= 0) break;
        done += more;
    }
    if (done < 0) return std::nullopt;
    if (done > maxSidecarBytes) {
        Log::warn(QStringLiteral("歌词文件过大，未载入（") + QString::number(std::max(size, done)) +
                  QStringLiteral(" 字节，上限 ") + QString::number(maxSidecarBytes) + QStringLiteral(" 字节）: ") +
                  path);
        return std::nullopt;
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

}  // namespace

std::optional<Lyrics> load(const Song& song, const QString& libraryRoot) {
    const std::optional<QByteArray> read = readSidecar(QDir(libraryRoot).filePath(sidecarPath(song.relativePath)));
    if (!read) return std::nullopt;
    const QByteArray& bytes = *read;

    // One whole buffer: a character cut off at the end is an error too. A leading byte-order mark is dropped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;

    Lyrics lyrics = LyricsParser::parse(text);
    if (lyrics.lines.isEmpty()) return std::nullopt;
    return lyrics;
}

void write(const QString& text, const QString& path) {
    std::error_code ec;
    const std::filesystem::path folder(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString());
    std::filesystem::create_directories(folder, ec);
    if (!ec && !std::filesystem::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) throw Error(Error::Kind::folderNotCreated, path, QString::fromStdString(ec.message()));

    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(Error::Kind::notWritten, path, file.errorString());
}

}  // namespace LyricsStore
