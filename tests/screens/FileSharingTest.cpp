#include "QtPrinting.h"
#include "screens/FileSharing.h"
#include "screens/ImportFilter.h"

#include "support/LibraryFixture.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

Song at(const QString& relativePath) {
    Song s;
    s.id = QUuid::createUuid();
    s.relativePath = relativePath;
    return s;
}

// A program in a folder of its own that writes its arguments, one a line, to `<folder>/<name>.args`
// (appending, so several runs show in order).
QString writeProgram(const QString& folder, const QString& name, const QByteArray& body = {}) {
    const QString path = folder + "/" + name;
    writeFile(path, "#!/bin/sh\n" + (body.isEmpty() ? "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$0.args\"\n" : body));
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}

QStringList argumentsWritten(const QString& program, int lines) {
    QStringList written;
    runUntil([&] {
        written = QString::fromUtf8(readFile(program + ".args")).split('\n', Qt::SkipEmptyParts);
        return written.size() >= lines;
    });
    return written;
}

class FileSharingTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = home.path() + "/lib";
        for (const char* file : {"a.flac", "a.lrc", "b b.mp3", "Recordings/c.flac", "Recordings/c.lrc"})
            writeFile(root + "/" + QString::fromUtf8(file), "x");
        bin = home.path() + "/bin";
        QDir().mkpath(bin);
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    }
    void TearDown() override {
        qputenv("PATH", savedPath);
        QSettings().remove(FileSharing::commandKey);
    }

    TempHome home;
    QString root, bin;
    QByteArray savedPath;
};

TEST_F(FileSharingTest, ItemsFollowTheSongsWithTheirLyrics) {
    const QList<Song> songs{at("a.flac"), at("gone.flac"), at("b b.mp3"), at("Recordings/c.flac")};
    EXPECT_EQ(FileSharing::items(songs, root, false),
              QStringList({root + "/a.flac", root + "/b b.mp3", root + "/Recordings/c.flac"}));
    EXPECT_EQ(FileSharing::items(songs, root, true),
              QStringList({root + "/a.flac", root + "/a.lrc", root + "/b b.mp3", root + "/Recordings/c.flac",
                           root + "/Recordings/c.lrc"}));
    EXPECT_TRUE(FileSharing::items({at("gone.flac")}, root, true).isEmpty());
}

TEST_F(FileSharingTest, TheConfiguredCommandGetsTheFilesAsItsLastArguments) {
    const QString program = writeProgram(bin, "send-to-phone");
    QSettings().setValue(FileSharing::commandKey, "send-to-phone --to \"my phone\"");
    const QStringList files{root + "/a.flac", root + "/a.lrc", root + "/b b.mp3"};
    ASSERT_TRUE(FileSharing::share(files));
    // No shell between: blanks and quotes in names arrive as they are.
    EXPECT_EQ(argumentsWritten(program, 5), QStringList({"--to", "my phone"}) + files);
}

TEST_F(FileSharingTest, KdeConnectSendsEachFileToTheFirstReachableDevice) {
    const QString program = writeProgram(bin, "kdeconnect-cli",
                                         "if [ \"$1\" = --list-available ]; then echo phone-1; echo phone-2; exit 0; fi\n"
                                         "printf '%s|' \"$@\" >> \"$0.args\"; echo >> \"$0.args\"\n");
    writeProgram(bin, "bluetooth-sendto");
    const QStringList files{root + "/a.flac", root + "/b b.mp3"};
    const QList<FileSharing::Command> commands = FileSharing::commandsFor(files);
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0], (FileSharing::Command{program, {"--device", "phone-1", "--share", files[0]}}));
    EXPECT_EQ(commands[1], (FileSharing::Command{program, {"--device", "phone-1", "--share", files[1]}}));
    ASSERT_TRUE(FileSharing::share(files));
    QStringList sent = argumentsWritten(program, 2);
    sent.sort();
    EXPECT_EQ(sent, QStringList({"--device|phone-1|--share|" + files[0] + "|", "--device|phone-1|--share|" + files[1] + "|"}));
}

TEST_F(FileSharingTest, BluetoothWhenNoDeviceIsReachableAndNothingWithoutEither) {
    writeProgram(bin, "kdeconnect-cli", "exit 0\n");  // installed, nothing paired
    const QString bluetooth = writeProgram(bin, "bluetooth-sendto");
    const QStringList files{root + "/a.flac", root + "/a.lrc"};
    EXPECT_EQ(FileSharing::commandsFor(files), QList<FileSharing::Command>({{bluetooth, files}}));
    QFile::remove(bluetooth);
    EXPECT_TRUE(FileSharing::commandsFor(files).isEmpty());
    EXPECT_FALSE(FileSharing::share(files));
    // A configured command that is not installed does not count.
    QSettings().setValue(FileSharing::commandKey, "no-such-sender");
    EXPECT_TRUE(FileSharing::commandsFor(files).isEmpty());
}

TEST(ImportFilterTest, NineExtensionsInBothCases) {
    const QStringList patterns = ImportFilter::patterns();
    EXPECT_EQ(patterns.size(), 18);
    for (const char* extension : {"flac", "mp3", "m4a", "aac", "wav", "aif", "aiff", "caf", "alac"}) {
        EXPECT_TRUE(patterns.contains(QStringLiteral("*.") + extension)) << extension;
        EXPECT_TRUE(patterns.contains(QStringLiteral("*.") + QString(extension).toUpper())) << extension;
    }
    ASSERT_EQ(ImportFilter::nameFilters().size(), 1);
    EXPECT_TRUE(ImportFilter::nameFilters()[0].endsWith("(" + patterns.join(' ') + ")"));
}

}  // namespace
