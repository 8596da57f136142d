#include "library/LyricsStore.h"

#include "library/FileHandle.h"
#include "library/FileName.h"
#include "library/LyricsParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <filesystem>
#include <system_error>

namespace LyricsStore {

QString sidecarPath(const QString& audioPath) { return FileName::withoutExtension(audioPath) + QStringLiteral(".lrc"); }

std::optional<Lyrics> load(const Song& song, const QString& libraryRoot) {
    const std::optional<QByteArray> read = readWholeFile(QDir(libraryRoot).filePath(sidecarPath(song.relativePath)));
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
