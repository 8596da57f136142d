/*
 * Reads, keeps aside and replaces the index file. `read` reports a file that exists even when its
 * bytes cannot be read or decoded, so a caller can move it aside or copy it through `placeAside`
 * before `write` replaces it.
 */
#include "library/LibraryIndexFile.h"

#include "core/AppPaths.h"
#include "library/FileHandle.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <functional>

namespace LibraryIndexFile {

ReadResult read(const QString& path) {
    ReadResult result;
    const std::optional<QByteArray> bytes = readWholeFile(path);
    // A file that exists but cannot be read, for example for lack of permission, still counts as
    // present.
    result.present = bytes.has_value() || QFileInfo::exists(path);
    if (!bytes) return result;
    result.index = LibraryIndex::decode(*bytes, &result.dropped);
    // An empty file holds nothing worth keeping.
    if (!result.index && bytes->isEmpty()) result.present = false;
    return result;
}

namespace {

// Tries "<name>.unreadable-<date>-<time>" and numbered variants with `place`, which never replaces a file.
std::optional<QString> placeAside(const QString& path, const std::function<bool(const QString&)>& place) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QStringLiteral(".unreadable-") + stamp;
    // Tries at most 99 names: the base name, then base-2 up to base-99, skipping each one that
    // already exists.
    for (int n = 1; n < 100; ++n) {
        const QString target = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        if (QFileInfo::exists(target)) continue;
        if (place(target)) return target;
        // Once the source itself is gone, further attempts could not succeed.
        if (!QFileInfo::exists(path)) break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> setAside(const QString& path) {
    return placeAside(path, [&](const QString& target) { return QFile::rename(path, target); });
}

std::optional<QString> keepCopy(const QString& path) {
    return placeAside(path, [&](const QString& target) { return QFile::copy(path, target); });
}

std::optional<QString> write(const LibraryIndex& index, const QString& path) {
    try {
        AppPaths::ensureDirectories();
    } catch (const std::filesystem::filesystem_error& error) {
        // A folder that cannot be created is returned as a message naming its path rather than
        // thrown.
        return QString::fromStdString(error.code().message()) + QStringLiteral(": ") +
               QFile::decodeName(error.path1().c_str());
    }
    QSaveFile file(path);
    const QByteArray bytes = index.encode();
    // QSaveFile writes to a temporary file and renames it on commit. A short write or a failed
    // commit leaves the old index untouched and returns the reason.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

}  // namespace LibraryIndexFile
