/*
 * Moves the entries of a legacy recordings folder under the music folder into the library's
 * Recordings folder, then removes the legacy folder once only hidden entries remain. Visible
 * entries are taken in Unicode order of their composed names. An entry whose target name is free
 * is copied there, one whose name is taken by identical content is only discarded, and one whose
 * name is taken by other content is copied under a numbered free name. A source goes to the trash
 * only after its copy succeeds, a failed copy is removed again, and the counts are logged.
 */
#include "library/LegacyRecordingsMigration.h"

#include "core/Log.h"
#include "library/FileHandle.h"
#include "library/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// std::filesystem gets the same local 8-bit bytes that QFile uses for the path.
fs::path nativePath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// The entry names of a folder as the file system has them, or none when it cannot be listed.
std::optional<std::vector<std::string>> entryNames(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::vector<std::string> names;
    // increment sets ec and ends the loop on error, and the check after the loop reports that
    // error.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        names.push_back(it->path().filename().native());
    }
    if (ec) return std::nullopt;
    return names;
}

// A leading dot marks a name as hidden; an empty name is not hidden.
bool isHidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

bool sameBytes(const fs::path& a, const fs::path& b) {
    FileHandle first = FileHandle::openForReading(QFile::decodeName(QByteArray::fromStdString(a.native())));
    FileHandle second = FileHandle::openForReading(QFile::decodeName(QByteArray::fromStdString(b.native())));
    // Files of different sizes are different without reading any bytes.
    if (!first.isOpen() || !second.isOpen() || first.size() != second.size()) return false;
    constexpr qint64 chunk = 1 << 20;
    QByteArray one(chunk, Qt::Uninitialized), other(chunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = first.read(one.data(), chunk);
        // Both files are read in equal chunks; a count that differs, e.g. after a read error,
        // means different. Two 3 MiB files take three full reads, then a read of 0 returns true.
        if (n < 0 || second.read(other.data(), chunk) != n) return false;
        if (n == 0) return true;
        if (std::memcmp(one.constData(), other.constData(), size_t(n)) != 0) return false;
    }
}

// Byte for byte the same: files of the same content, links to the same place, folders of the same
// names holding the same.
bool sameContent(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // symlink_status does not follow links, so a link is compared as a link.
    const fs::file_status kind = fs::symlink_status(a, ec);
    // A file and a folder of the same name never count as the same.
    if (ec || fs::symlink_status(b, ec).type() != kind.type() || ec) return false;
    switch (kind.type()) {
    case fs::file_type::regular: return sameBytes(a, b);
    case fs::file_type::symlink: {
        const fs::path target = fs::read_symlink(a, ec);
        return !ec && fs::read_symlink(b, ec) == target && !ec;
    }
    case fs::file_type::directory: {
        auto names = entryNames(a);
        auto others = entryNames(b);
        if (!names || !others) return false;
        std::sort(names->begin(), names->end());
        std::sort(others->begin(), others->end());
        if (*names != *others) return false;
        // Each shared name is compared recursively.
        return std::all_of(names->begin(), names->end(),
                           [&](const std::string& name) { return sameContent(a / name, b / name); });
    }
    // Other kinds, such as fifos and sockets, never count as the same.
    default: return false;
    }
}

// "name (2).ext", "name (3).ext"...: the first that is free in the folder.
fs::path freeName(const fs::path& folder, const std::string& name) {
    // "take.flac" gives "take (2).flac", "a.b.wav" gives "a.b (2).wav", and ".hidden", whose dot
    // is at 0, gives ".hidden (2)".
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    std::error_code ec;
    for (int n = 2;; ++n) {
        const fs::path candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
        // symlink_status also lets a dangling link occupy a name.
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
}

// Unicode scalar order of the canonically composed names.
bool scalarLess(const std::string& a, const std::string& b) {
    const auto key = [](const std::string& name) {
        // Composing first makes a precomposed and a decomposed "é" sort alike; the UCS-4 lists are
        // compared code point by code point.
        return QFile::decodeName(QByteArray::fromStdString(name)).normalized(QString::NormalizationForm_C).toUcs4();
    };
    return key(a) < key(b);
}

}  // namespace

LegacyRecordingsMigration::LegacyRecordingsMigration(QString musicFolder, QString libraryRoot)
    : legacyFolder_(QDir(musicFolder).filePath(QString::fromUtf8(folderName))),
      destination_(QDir(libraryRoot).filePath(QStringLiteral("Recordings"))) {}

void LegacyRecordingsMigration::migrateLegacyRecordingsIfNeeded() const {
    const fs::path legacy = nativePath(legacyFolder_);
    std::error_code ec;
    // An absent legacy path means nothing to do; symlink_status also counts a dangling link as
    // present, which entryNames then fails to list.
    if (!fs::exists(fs::symlink_status(legacy, ec))) return;
    auto names = entryNames(legacy);
    if (!names) return;
    // Hidden entries are never moved.
    names->erase(std::remove_if(names->begin(), names->end(), isHidden), names->end());
    std::sort(names->begin(), names->end(), scalarLess);
    if (names->empty()) {
        // When only hidden entries remain, removeDirectoryIfEmpty deletes them along with the
        // folder.
        removeDirectoryIfEmpty(legacyFolder_);
        return;
    }

    const fs::path destination = nativePath(destination_);
    // The error is not checked here; a missing destination then shows up as failed copies.
    fs::create_directories(destination, ec);
    int moved = 0;
    int duplicates = 0;
    for (const std::string& name : *names) {
        const QString shownName = QFile::decodeName(QByteArray::fromStdString(name));
        const fs::path source = legacy / name;
        fs::path target = destination / name;
        const QString sourcePath = QFile::decodeName(QByteArray::fromStdString(source.native()));
        if (fs::exists(fs::symlink_status(target, ec))) {
            // Only the same recording is a duplicate; another one of the same name moves in beside it.
            if (sameContent(source, target)) {
                if (discardLegacyFile(sourcePath)) ++duplicates;
                continue;
            }
            target = freeName(destination, name);
        }
        std::error_code copyError;
        // Folders are copied with their contents, and links are copied as links rather than
        // followed.
        fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, copyError);
        if (copyError) {
            // A half-made copy would count as a duplicate next time and its source would be thrown away.
            std::error_code ignored;
            fs::remove_all(target, ignored);
            Log::warn(QStringLiteral("旧录音搬移失败，保留原文件: ") + shownName);
            continue;
        }
        // When trashing fails, the copy stays and the source remains; because the two are
        // identical, a later run discards the source as a duplicate.
        if (discardLegacyFile(sourcePath)) ++moved;
    }
    removeDirectoryIfEmpty(legacyFolder_);
    if (moved > 0 || duplicates > 0) {
        Log::info(QStringLiteral("旧录音目录已并入音乐库：搬入 ") + QString::number(moved) +
                  QStringLiteral(" 个、清理重复 ") + QString::number(duplicates) + QStringLiteral(" 个 -> ") +
                  destination_);
    }
}

bool LegacyRecordingsMigration::discardLegacyFile(const QString& path) const {
    // An empty result means the move to the trash succeeded.
    const auto failure = Trash::moveToTrash(path);
    if (!failure) return true;
    Log::warn(QStringLiteral("删除旧文件失败 ") + QFileInfo(path).fileName() + QStringLiteral(": ") +
              failure->description);
    return false;
}

void LegacyRecordingsMigration::removeDirectoryIfEmpty(const QString& path) const {
    const fs::path folder = nativePath(path);
    const auto names = entryNames(folder);
    if (!names) return;
    // Any visible entry keeps the folder; hidden entries are deleted along with it.
    if (!std::all_of(names->begin(), names->end(), isHidden)) return;
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) {
        Log::warn(QStringLiteral("删除旧录音目录失败: ") + QString::fromStdString(ec.message()));
        return;
    }
    Log::info(QStringLiteral("已删除空的旧录音目录: ") + path);
}
