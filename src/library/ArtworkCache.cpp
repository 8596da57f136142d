#include "library/ArtworkCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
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

    const QString name = fileName(id, bytes);
    QSaveFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) return std::nullopt;
    return name;
}

bool ArtworkCache::contains(const QString& fileName) const { return QFileInfo::exists(QDir(folder_).filePath(fileName)); }

void ArtworkCache::remove(const QString& fileName) const { QFile::remove(QDir(folder_).filePath(fileName)); }
