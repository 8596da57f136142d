/*
 * Checks where the application's files live, with TempHome giving each test a temporary home.
 * Every named file lies under the support folder, and the library and export folders lie under the
 * music folder, or under the home folder when there is none. ensureDirectories creates the
 * support, segments and artwork folders and may be called again. It throws
 * std::filesystem::filesystem_error when a plain file occupies the support folder's path.
 */
#include "core/AppPaths.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>

TEST(AppPaths, NamesEveryFileUnderTheXdgFolders) {
    TempHome home;
    const QString support = home.supportDir();
    EXPECT_EQ(AppPaths::supportDir(), support);
    EXPECT_EQ(AppPaths::audioFIFO(), support + "/audio.pcm");
    EXPECT_EQ(AppPaths::metaFIFO(), support + "/metadata");
    EXPECT_EQ(AppPaths::remoteFIFO(), support + "/remote-control");
    EXPECT_EQ(AppPaths::configFile(), support + "/shairport-sync.conf");
    EXPECT_EQ(AppPaths::segmentsDir(), support + "/segments");
    EXPECT_EQ(AppPaths::artworkDir(), support + "/artwork");
    EXPECT_EQ(AppPaths::libraryIndex(), support + "/library.json");
    EXPECT_EQ(AppPaths::logFile(), support + "/tundra-music.log");
    EXPECT_EQ(AppPaths::nqptpLog(), support + "/nqptp.log");
    EXPECT_EQ(AppPaths::shairportLog(), support + "/shairport-sync.log");
    EXPECT_EQ(AppPaths::pidFile("shairport-sync"), support + "/shairport-sync.pid");
    EXPECT_EQ(AppPaths::libraryRoot(), home.musicDir() + "/tundra-music");
    EXPECT_EQ(AppPaths::appleMusicStagingDir(), home.musicDir() + "/tundra-music-export");
}

TEST(AppPaths, WithoutAMusicFolderTheHomeFolderStandsIn) {
    TempHome home;
    home.clearMusicFolder();
    // With the music folder cleared, both folders fall back to the home path itself.
    EXPECT_EQ(AppPaths::libraryRoot(), home.path() + "/tundra-music");
    EXPECT_EQ(AppPaths::appleMusicStagingDir(), home.path() + "/tundra-music-export");
}

TEST(AppPaths, EnsureDirectoriesCreatesThreeFoldersAndIsRepeatable) {
    TempHome home;
    EXPECT_EQ(AppPaths::ensureDirectories(), home.supportDir());
    // A second call on folders that already exist returns the same path without throwing.
    EXPECT_EQ(AppPaths::ensureDirectories(), home.supportDir());
    EXPECT_TRUE(QFileInfo(home.supportDir() + "/segments").isDir());
    EXPECT_TRUE(QFileInfo(home.supportDir() + "/artwork").isDir());
    // The library root is not among the folders that get created.
    EXPECT_FALSE(QFileInfo::exists(AppPaths::libraryRoot()));
}

TEST(AppPaths, EnsureDirectoriesStopsAtAFileInTheWay) {
    TempHome home;
    writeFile(home.supportDir(), "not a folder");
    EXPECT_THROW(AppPaths::ensureDirectories(), std::filesystem::filesystem_error);
    // The blocking file is left in place rather than replaced.
    EXPECT_TRUE(QFileInfo(home.supportDir()).isFile());
}
