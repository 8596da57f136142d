#include "library/LegacyRecordingsMigration.h"

#include "core/Log.h"
#include "library/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path nativePath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

// The entry names of a folder as the file system has them, or none when it cannot be listed.
std::optional<std::vector<std::string>> entryNames(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::vector<std::string> names;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        names.push_back(it->path().filename().native());
    }
    if (ec) return std::nullopt;
    return names;
}

bool isHidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

// Unicode scalar order of the canonically composed names.
bool scalarLess(const std::string& a, const std::string& b) {
    const auto key = [](const std::string& name) {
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
    if (!fs::exists(fs::symlink_status(legacy, ec))) return;
    auto names = entryNames(legacy);
    if (!names) return;
    names->erase(std::remove_if(names->begin(), names->end(), isHidden), names->end());
    std::sort(names->begin(), names->end(), scalarLess);
    if (names->empty()) {
        removeDirectoryIfEmpty(legacyFolder_);
        return;
    }

    const fs::path destination = nativePath(destination_);
    fs::create_directories(destination, ec);
    int moved = 0;
    int duplicates = 0;
    for (const std::string& name : *names) {
        const QString shownName = QFile::decodeName(QByteArray::fromStdString(name));
        const fs::path source = legacy / name;
        const fs::path target = destination / name;
        const QString sourcePath = QFile::decodeName(QByteArray::fromStdString(source.native()));
        if (fs::exists(fs::symlink_status(target, ec))) {
            if (discardLegacyFile(sourcePath)) ++duplicates;
            continue;
        }
        std::error_code copyError;
        fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, copyError);
        if (copyError) {
            // A half-made copy would count as a duplicate next time and its source would be thrown away.
            std::error_code ignored;
            fs::remove_all(target, ignored);
            Log::warn(QStringLiteral("旧录音搬移失败，保留原文件: ") + shownName);
            continue;
        }
        if (discardLegacyFile(sourcePath)) ++moved;
    }
    removeDirectoryIfEmpty(legacyFolder_);
    if (moved > 0 || duplicates > 0) {
        Log::info(QStringLiteral("旧录音目录已并入音乐库：搬入 ") + QString::number(moved) + QStringLiteral(" 个、清理重复 ") +
                  QString::number(duplicates) + QStringLiteral(" 个 -> ") + destination_);
    }
}

bool LegacyRecordingsMigration::discardLegacyFile(const QString& path) const {
    const auto failure = Trash::moveToTrash(path);
    if (!failure) return true;
    Log::warn(QStringLiteral("删除旧文件失败 ") + QFileInfo(path).fileName() + QStringLiteral(": ") + *failure);
    return false;
}

void LegacyRecordingsMigration::removeDirectoryIfEmpty(const QString& path) const {
    const fs::path folder = nativePath(path);
    const auto names = entryNames(folder);
    if (!names) return;
    if (!std::all_of(names->begin(), names->end(), isHidden)) return;
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) {
        Log::warn(QStringLiteral("删除旧录音目录失败: ") + QString::fromStdString(ec.message()));
        return;
    }
    Log::info(QStringLiteral("已删除空的旧录音目录: ") + path);
}
