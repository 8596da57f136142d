#pragma once

#include <QString>

// Where every file of the application lives. Computed afresh on each read from the XDG folders, so
// nothing is cached and a changed HOME or XDG_* variable takes effect at once.
namespace AppPaths {

QString supportDir();  // XDG data folder + "tundra-music"
QString musicBase();   // XDG music folder, else the home folder

QString audioFIFO();
QString metaFIFO();
QString remoteFIFO();
QString configFile();
QString segmentsDir();
QString artworkDir();
QString libraryIndex();
QString logFile();
QString nqptpLog();
QString shairportLog();
QString libraryRoot();
QString appleMusicStagingDir();  // where the music-collection export writes its files before handing them over
QString pidFile(const QString& programName);

// Creates the working folder, then "segments", then "artwork"; the first failure is thrown as
// std::filesystem::filesystem_error and the rest are not attempted. Returns the working folder.
QString ensureDirectories();

}  // namespace AppPaths
