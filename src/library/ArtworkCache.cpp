#include "library/ArtworkCache.h"

#include "library/FolderListing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {
QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
std::filesystem::path nativePath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

QString ArtworkCache::fileName(const QUuid& id, const QByteArray& bytes) {
    const bool png = bytes.startsWith(QByteArrayLiteral("\x89PNG"));
    return idText(id) + (png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
}

// The folder, made once per object; the file name for the bytes.
QString ArtworkCache::prepare(const QByteArray& bytes, const QUuid& id) {
    if (!folderMade_) folderMade_ = QDir().mkpath(folder_);
    return fileName(id, bytes);
}

std::optional<QString> ArtworkCache::store(const QByteArray& bytes, const QUuid& id) {
    if (bytes.isEmpty()) return std::nullopt;
    const QString name = prepare(bytes, id);
    const QDir dir(folder_);
    // The rename below replaces an image of the same type; one of the other type goes first.
    const bool png = name.endsWith(QStringLiteral(".png"));
    QFile::remove(dir.filePath(idText(id) + (png ? QStringLiteral(".jpg") : QStringLiteral(".png"))));

    // A temporary file renamed into place: readers see the whole image or none. No flush to the disk:
    // this is a cache.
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

std::optional<QString> ArtworkCache::storeNew(const QByteArray& bytes, const QUuid& id) {
    if (bytes.isEmpty()) return std::nullopt;
    const QString name = prepare(bytes, id);
    QFile file(QDir(folder_).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return std::nullopt;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    if (written) return name;
    file.remove();  // a part is no image
    return std::nullopt;
}

bool ArtworkCache::contains(const QString& fileName) const {
    return QFileInfo::exists(QDir(folder_).filePath(fileName));
}

void ArtworkCache::remove(const QString& fileName) const { QFile::remove(QDir(folder_).filePath(fileName)); }

QSet<QString> ArtworkCache::fileNames() const { return FolderListing::names(folder_); }
