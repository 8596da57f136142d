/*
 * Names every per-user path of the application from two bases: a support folder under the user's
 * generic data location and a folder under their music location, each falling back to the home
 * folder when Qt knows no location. Each path is only built here. ensureDirectories creates the
 * support, segments and artwork folders and returns the support folder.
 */
#include "core/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace AppPaths {
namespace {
QString inSupport(const QString& name) { return supportDir() + QLatin1Char('/') + name; }
QString inMusic(const QString& name) { return musicBase() + QLatin1Char('/') + name; }
}  // namespace

QString supportDir() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With no data location known, this uses ~/.local/share.
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/tundra-music");
}

QString musicBase() {
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // With no music location known, library folders go straight under the home folder.
    return music.isEmpty() ? QDir::homePath() : music;
}

QString audioFIFO() { return inSupport(QStringLiteral("audio.pcm")); }
QString metaFIFO() { return inSupport(QStringLiteral("metadata")); }
QString remoteFIFO() { return inSupport(QStringLiteral("remote-control")); }
QString configFile() { return inSupport(QStringLiteral("shairport-sync.conf")); }
QString segmentsDir() { return inSupport(QStringLiteral("segments")); }
QString artworkDir() { return inSupport(QStringLiteral("artwork")); }
QString libraryIndex() { return inSupport(QStringLiteral("library.json")); }
QString logFile() { return inSupport(QStringLiteral("tundra-music.log")); }
QString nqptpLog() { return inSupport(QStringLiteral("nqptp.log")); }
QString shairportLog() { return inSupport(QStringLiteral("shairport-sync.log")); }
QString libraryRoot() { return inMusic(QStringLiteral("tundra-music")); }
QString appleMusicStagingDir() { return inMusic(QStringLiteral("tundra-music-export")); }
// For programName "tundra-music" this gives "<support>/tundra-music.pid".
QString pidFile(const QString& programName) { return inSupport(programName + QStringLiteral(".pid")); }

QString ensureDirectories() {
    const QString support = supportDir();
    // create_directories also makes missing parents and leaves existing folders as they are.
    for (const QString& dir : {support, segmentsDir(), artworkDir()}) {
        std::error_code ec;
        const std::filesystem::path path(dir.toStdString());
        std::filesystem::create_directories(path, ec);
        // A path that already exists as a file can leave ec clear, so is_directory turns that case
        // into not_a_directory.
        if (!ec && !std::filesystem::is_directory(path, ec)) ec = std::make_error_code(std::errc::not_a_directory);
        // The first failure throws, and the folders after it in the list are not attempted.
        if (ec) throw std::filesystem::filesystem_error("cannot create folder", path, ec);
    }
    return support;
}

}  // namespace AppPaths
