#include "QtPrinting.h"
#include "library/Song.h"
#include "screens/library/FileSharing.h"
#include "screens/library/dialogs/ImportFilter.h"

#include "support/LibraryFixture.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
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
    waitUntil([&] {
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

// Shares `files` and waits for the outcome: a device choice, a failure, or neither (a sender started).
struct ShareRun {
    int choices = 0;
    int failures = 0;
};

ShareRun shareAndSettle(FileSharing& sharing, const QStringList& files) {
    ShareRun run;
    const auto choice = QObject::connect(&sharing, &FileSharing::deviceChoiceRequested, [&] { ++run.choices; });
    const auto failure = QObject::connect(&sharing, &FileSharing::failed, [&] { ++run.failures; });
    sharing.share(files);
    // The device list comes from a child process; give it time to answer (or to fail).
    waitUntil([&] { return run.choices + run.failures > 0; });
    QObject::disconnect(choice);
    QObject::disconnect(failure);
    return run;
}

TEST_F(FileSharingTest, TheConfiguredCommandGetsTheFilesAsItsLastArguments) {
    const QString program = writeProgram(bin, "send-to-phone");
    QSettings().setValue(FileSharing::commandKey, "send-to-phone --to \"my phone\"");
    const QStringList files{root + "/a.flac", root + "/a.lrc", root + "/b b.mp3"};
    FileSharing sharing;
    int failures = 0;
    QObject::connect(&sharing, &FileSharing::failed, [&] { ++failures; });
    sharing.share(files);  // started at once: no device to ask for
    EXPECT_EQ(failures, 0);
    // No shell between: blanks and quotes in names arrive as they are.
    EXPECT_EQ(argumentsWritten(program, 5), QStringList({"--to", "my phone"}) + files);
}

TEST_F(FileSharingTest, DevicesAreReadAsIdAndName) {
    EXPECT_EQ(FileSharing::parseDevices("abc123 Pixel 7\n\n  def456 Living room TV \nlonely\n"),
              QList<FileSharing::Device>({{"abc123", "Pixel 7"}, {"def456", "Living room TV"}, {"lonely", "lonely"}}));
}

// With several reachable devices the user chooses; nothing is sent before, and every file goes to the
// chosen device, not to the first one listed.
TEST_F(FileSharingTest, WithSeveralDevicesTheChosenOneGetsEveryFile) {
    const QString program = writeProgram(bin, "kdeconnect-cli",
                                         "if [ \"$1\" = --list-available ]; then echo phone-1 Pixel; echo tab-2 Tablet; exit 0; fi\n"
                                         "printf '%s|' \"$@\" >> \"$0.args\"; echo >> \"$0.args\"\n");
    writeProgram(bin, "bluetooth-sendto");
    const QStringList files{root + "/a.flac", root + "/b b.mp3"};
    FileSharing sharing;
    const ShareRun run = shareAndSettle(sharing, files);
    ASSERT_EQ(run.choices, 1);
    EXPECT_EQ(sharing.deviceNames(), QStringList({"Pixel", "Tablet"}));
    EXPECT_FALSE(QFileInfo::exists(program + ".args")) << "nothing is sent before the choice";
    sharing.sendToDevice(1);
    QStringList sent = argumentsWritten(program, 2);
    sent.sort();
    EXPECT_EQ(sent, QStringList({"--device|tab-2|--share|" + files[0] + "|", "--device|tab-2|--share|" + files[1] + "|"}));
    sharing.sendToDevice(0);  // the choice is spent
    sharing.cancelDeviceChoice();
    EXPECT_EQ(argumentsWritten(program, 2).size(), 2);
}

TEST_F(FileSharingTest, OneDeviceIsUsedWithoutAsking) {
    const QString program = writeProgram(bin, "kdeconnect-cli",
                                         "if [ \"$1\" = --list-available ]; then echo phone-1 Pixel; exit 0; fi\n"
                                         "printf '%s|' \"$@\" >> \"$0.args\"; echo >> \"$0.args\"\n");
    FileSharing sharing;
    sharing.share({root + "/a.flac"});
    EXPECT_EQ(argumentsWritten(program, 1), QStringList({"--device|phone-1|--share|" + root + "/a.flac|"}));
}

TEST_F(FileSharingTest, BluetoothWhenNoDeviceIsReachableAndAFailureWithoutEither) {
    writeProgram(bin, "kdeconnect-cli", "exit 0\n");  // installed, nothing paired
    const QString bluetooth = writeProgram(bin, "bluetooth-sendto");
    const QStringList files{root + "/a.flac", root + "/a.lrc"};
    FileSharing sharing;
    sharing.share(files);
    EXPECT_EQ(argumentsWritten(bluetooth, 2), files);
    QFile::remove(bluetooth);
    EXPECT_EQ(shareAndSettle(sharing, files).failures, 1);
    EXPECT_EQ(shareAndSettle(sharing, {}).failures, 1) << "nothing to share";
    // A configured command that is not installed does not count.
    QSettings().setValue(FileSharing::commandKey, "no-such-sender");
    QFile::remove(bin + "/kdeconnect-cli");
    EXPECT_EQ(shareAndSettle(sharing, files).failures, 1);
}

// The dialog offers every extension the library takes, each once: it matches them without regard to
// case.
TEST(ImportFilterTest, OffersEachExtensionTheLibraryTakesOnce) {
    const QStringList patterns = ImportFilter::patterns();
    QSet<QString> offered;
    for (const QString& pattern : patterns) {
        ASSERT_TRUE(pattern.startsWith("*.")) << pattern.toStdString();
        EXPECT_FALSE(offered.contains(pattern.mid(2).toLower())) << pattern.toStdString();
        offered.insert(pattern.mid(2).toLower());
    }
    EXPECT_EQ(offered, Song::audioExtensions());
    ASSERT_EQ(ImportFilter::nameFilters().size(), 1);
    EXPECT_TRUE(ImportFilter::nameFilters()[0].endsWith("(" + patterns.join(' ') + ")"));
}

}  // namespace
