// The export sheet's "Choose Folder…" on the real X server: the user picks the music collection folder
// in the platform's folder chooser; a folder that cannot be written is refused with a warning.
#include "core/Localized.h"
#include "export/AppleMusicBridge.h"
#include "export/AppleMusicExporter.h"
#include "export/CollectionFolderSetting.h"
#include "screens/library/ExporterMusicExport.h"
#include "support/FreshPreferences.h"
#include "support/XServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

QString xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A user at the dialogs about to open, on a thread of its own (the test's thread waits in their modal
// loops): for each answer, waits until a window with that title is active, types the text (if any)
// and presses Return. A dialog that does not go is closed with Escape, so a failing test ends.
class User {
public:
    struct Answer {
        QString title;
        QString text;
    };
    explicit User(QList<Answer> answers) : thread_(QThread::create([this, answers] {
        const auto activeTitle = [] { return xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}); };
        for (const Answer& answer : answers) {
            bool came = false;
            for (QDeadlineTimer deadline(60000); !(came = activeTitle() == answer.title) && !deadline.hasExpired();)
                QThread::msleep(100);
            if (!came) return;
            if (!answer.text.isEmpty())
                xdotool({QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("key"), QStringLiteral("ctrl+a"),
                         QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), answer.text});
            xdotool({QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("key"), QStringLiteral("Return")});
        }
        answered_ = true;
    })) {
        thread_->start();
    }
    ~User() {
        if (!thread_->wait(120000)) thread_->terminate();
    }
    bool answeredAll() {
        thread_->wait(120000);
        return answered_;
    }

private:
    std::atomic<bool> answered_ = false;
    std::unique_ptr<QThread> thread_;
};

QString collectionSetting() { return QSettings().value(QString::fromLatin1(AppleMusicBridge::collectionSettingKey)).toString(); }

}  // namespace

TEST(ExportFolderChooser, TheChosenWritableFolderBecomesTheCollection) {
    FreshPreferences preferences;
    QTemporaryDir dir;
    const QString chosen = dir.path() + QStringLiteral("/My Collection");
    QDir().mkpath(chosen);
    AppleMusicExporter exporter;
    ExporterMusicExport musicExport(exporter);
    const QString title = localized(QStringLiteral("library.collection_folder_title"));

    {
        User user({{title, chosen}});
        musicExport.openSettings();
        EXPECT_TRUE(user.answeredAll());
    }
    EXPECT_EQ(collectionSetting(), chosen);
    EXPECT_EQ(CollectionFolderSetting::current(), chosen);
    EXPECT_TRUE(QDir(chosen).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // A folder nobody can write to, not even root: refused with the warning; the choice stays.
    {
        User user({{title, QStringLiteral("/proc")}, {title, {}}});
        musicExport.openSettings();
        EXPECT_TRUE(user.answeredAll());
    }
    EXPECT_EQ(collectionSetting(), chosen);
}
