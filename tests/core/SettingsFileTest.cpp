#include "core/SettingsFile.h"

#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

bool isFifo(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

}  // namespace

// A FIFO in place of the settings file would hang the first QSettings for ever; it is set aside, and
// the preferences start afresh in a regular file. A regular file, or a link to one, stays.
TEST(SettingsFile, OnlyARegularFileIsLeftForQSettingsToRead) {
    TempHome home;
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName("tundra-music");
    QCoreApplication::setApplicationName("tundra-music");
    const QString config = home.path() + "/.config";
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    ASSERT_EQ(SettingsFile::userPaths(), (QStringList{config + "/tundra-music/tundra-music.conf", config + "/tundra-music.conf"}));

    ASSERT_TRUE(QDir().mkpath(config + "/tundra-music"));
    writeFile(home.path() + "/elsewhere.conf", "[General]\nkept=1\n");
    ASSERT_TRUE(QFile::link(home.path() + "/elsewhere.conf", config + "/tundra-music.conf"));
    EXPECT_TRUE(SettingsFile::setAsideWhatIsNotAFile().isEmpty());

    const QString own = config + "/tundra-music/tundra-music.conf";
    ASSERT_EQ(::mkfifo(QFile::encodeName(own).constData(), 0600), 0);
    const QStringList lines = SettingsFile::setAsideWhatIsNotAFile();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("设置文件不是普通文件，已另存为 " + own + ".unreadable-")) << lines[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(own));
    const QStringList aside = QDir(config + "/tundra-music").entryList({"tundra-music.conf.unreadable-*"}, QDir::System);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(isFifo(config + "/tundra-music/" + aside[0]));

    {
        QSettings settings;
        EXPECT_EQ(settings.value("kept").toInt(), 1);  // from the organisation's file behind the link
        settings.setValue("fresh", 2);
    }
    EXPECT_TRUE(QFileInfo(own).isFile());
    EXPECT_EQ(QSettings().value("fresh").toInt(), 2);

    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
}
