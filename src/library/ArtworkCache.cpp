#include "library/ArtworkCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {
QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
std::filesystem::path nativePath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }
}  // namespace

QString ArtworkCache::fileName(const QUuid& id, const QByteArray& bytes) {
    const bool png = bytes.startsWith(QByteArrayLiteral("\x89PNG"));
    return idText(id) + (png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
}

std::optional<QString> ArtworkCache::store(const QByteArray& bytes, const QUuid& id) const {
    if (bytes.isEmpty()) return std::nullopt;
    const QDir dir(folder_);
    dir.mkpath(QStringLiteral("."));
    QFile::remove(dir.filePath(idText(id) + QStringLiteral(".jpg")));
    QFile::remove(dir.filePath(idText(id) + QStringLiteral(".png")));

    // A temporary file renamed into place: readers see the whole image or none. No flush to the disk:
    // this is a cache, and a first scan writes one image per song.
    const QString name = fileName(id, bytes);
    const QString temporary = dir.filePath(QLatin1Char('.') + name + QStringLiteral(".part"));
    QFile file(temporary);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    file.close();
    std::error_code ec;
    if (written) std::filesystem::rename(nativePath(temporary), nativePath(dir.filePath(name)), ec);
    if (!written || ec) {
        QFile::remove(temporary);
        return std::nullopt;
    }
    return name;
}

bool ArtworkCache::contains(const QString& fileName) const { return QFileInfo::exists(QDir(folder_).filePath(fileName)); }

void ArtworkCache::remove(const QString& fileName) const { QFile::remove(QDir(folder_).filePath(fileName)); }
