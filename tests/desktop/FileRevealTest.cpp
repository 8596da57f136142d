#include "support/QtPrinting.h"
#include "desktop/FileReveal.h"

#include "FileManagerStandIn.h"
#include "support/LibraryFixture.h"
#include "support/WaitUntil.h"

#include <QDBusConnection>
#include <QDir>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A session bus of our own, ended with the test.
class PrivateBus {
public:
    PrivateBus() {
        // --nofork keeps the daemon as this process's child, so terminate() ends it.
        // --print-address=1 writes the bus address to standard output as its first line.
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        EXPECT_TRUE(daemon_.waitForStarted(20000)) << "dbus-daemon missing";
        EXPECT_TRUE(waitUntil([&] { return daemon_.canReadLine(); }));
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        // Both named connections are dropped before the daemon stops, so a later connectToBus
        // under the same name does not get back a connection to a dead bus.
        QDBusConnection::disconnectFromBus("reveal-client");
        QDBusConnection::disconnectFromBus("reveal-service");
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address_, name); }

private:
    QProcess daemon_;
    QString address_;
};

TEST(FileRevealTest, TheFileManagerShowsTheFilesOnTheBus) {
    PrivateBus bus;
    QDBusConnection service = bus.connect("reveal-service");
    ASSERT_TRUE(service.isConnected());
    FileManagerStandIn fileManager;
    ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", &fileManager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

    QStringList opened;
    FileReveal reveal(bus.connect("reveal-client"), [&](const QString& folder) { opened << folder; });
    QSignalSpy finished(&reveal, &FileReveal::finished);
    reveal.reveal({"/music/My Song #1.flac", "/music/Recordings/b.flac"});
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    ASSERT_EQ(fileManager.shown.size(), 1);
    // The space becomes %20 and '#' becomes %23. An unencoded '#' would begin a URI fragment.
    EXPECT_EQ(fileManager.shown[0],
              QStringList({"file:///music/My%20Song%20%231.flac", "file:///music/Recordings/b.flac"}));
    // A ShowItems call that succeeds opens no folders.
    EXPECT_TRUE(opened.isEmpty());

    // A file manager that answers with an error: the folders open instead.
    fileManager.refuse = true;
    reveal.reveal({"/music/a.flac"});
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    // The refusal makes FileReveal open the folder that holds /music/a.flac.
    EXPECT_EQ(opened, QStringList({"/music"}));
}

// No file manager on the bus: the bus's error answer (never a blocking question first) opens what the
// items are in; a folder, as the recordings folder is, opens itself.
TEST(FileRevealTest, WithoutAFileManagerTheFoldersOpen) {
    PrivateBus bus;
    QStringList opened;
    FileReveal reveal(bus.connect("reveal-client"), [&](const QString& folder) { opened << folder; });
    QSignalSpy finished(&reveal, &FileReveal::finished);
    reveal.reveal({"/music/a.flac", "/music/Recordings/b.flac", "/music/c.flac"});
    EXPECT_TRUE(opened.isEmpty()) << "the call returns before the bus answers";
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    // Three files in two folders open two folders. The repeated /music opens once, and folders
    // open in the order they first appear.
    EXPECT_EQ(opened, QStringList({"/music", "/music/Recordings"}));

    opened.clear();
    const QString folder = QDir::tempPath();
    // An existing directory is opened itself, not its parent.
    reveal.reveal({folder});
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    EXPECT_EQ(opened, QStringList({folder}));

    opened.clear();
    // This connection is named but never connected. The folder is already open when reveal()
    // returns, since the check follows without waiting.
    FileReveal noBus(QDBusConnection("not connected"), [&](const QString& path) { opened << path; });
    noBus.reveal({"/x/y.mp3"});
    EXPECT_EQ(opened, QStringList({"/x"}));
}

}  // namespace
