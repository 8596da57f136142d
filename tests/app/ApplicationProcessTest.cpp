#include "core/AppPaths.h"
#include "core/LogTexts.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessHandle.h"
#include "receiver/helpers/PidFile.h"
#include "support/TempHome.h"

#include "AppTestSupport.h"
#include "support/PrivateBus.h"
#include "support/ProcessState.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

using namespace std::chrono_literals;

namespace {

// The built application, run with the test's home and no window system.
class App : public AppProcess {
public:
    explicit App(const QString& busAddress, const QString& helperDir = {})
        : AppProcess(TUNDRA_APP_PROGRAM, {.platform = "offscreen", .busAddress = busAddress, .helperDir = helperDir}) {}
};

bool launched() {
    return waitUntil([] { return appLog().value(0) == "INFO " + LogText::appStarted + AppPaths::logFile(); });
}

}  // namespace

TEST(Application, OneInstancePerUserAndSigtermQuitsCleanly) {
    PrivateBus bus;
    // With a session bus the second launch asks the first; without one the lock file keeps it out.
    for (const QString& address : {bus.address(), QString("unix:path=/nonexistent/bus")}) {
        SCOPED_TRACE(address.toStdString());
        TempHome home;  // a log of its own, so the launch seen is this one's
        App first(address);
        ASSERT_TRUE(launched());

        App second(address);
        EXPECT_EQ(second.waitForEnd(), 0);
        EXPECT_TRUE(first.running());
        EXPECT_EQ(appLog().count("INFO " + LogText::appStarted + AppPaths::logFile()), 1) << "the log was not emptied";

        first.signal(SIGTERM);
        EXPECT_EQ(first.waitForEnd(), 0);
        const QStringList log = appLog();
        EXPECT_TRUE(log.contains("INFO " + LogText::appQuitting)) << log.join('\n').toStdString();
        EXPECT_TRUE(log.contains("INFO " + LogText::receiverStopped)) << log.join('\n').toStdString();
    }
}

TEST(Application, QuitEndsAHelperACrashLeftBehindAndEndsCleanlyAfterATimedOutStop) {
    TempHome home;
    PrivateBus bus;
    AppPaths::ensureDirectories();
    // A clock helper of an earlier run that crashed, deaf to the terminate signal: ending it outlasts
    // the quit's 2-second wait for the receiver's stop.
    QTemporaryDir helpers;
    const QString helper = helpers.path() + "/nqptp";
    std::filesystem::create_symlink("/bin/sleep", QFile::encodeName(helper).toStdString());
    auto stale = platform::ChildProcess::launch(
        {"/bin/sh", {"-c", "trap '' TERM; exec " + QFile::encodeName(helper).toStdString() + " 300"}, -1, {}});
    ASSERT_TRUE(waitUntil([&] {
        const auto handle = platform::ProcessHandle::open(stale->pid());
        return handle && handle->executablePath() == std::filesystem::canonical("/bin/sleep");
    }));
    PidFile::write(stale->pid(), AppPaths::pidFile("nqptp"));

    App app(bus.address(), helpers.path());
    ASSERT_TRUE(launched());
    app.signal(SIGTERM);
    ASSERT_TRUE(waitUntil([] { return appLog().contains("INFO " + LogText::appQuitting); }));
    app.signal(SIGTERM);  // a second one while it still waits
    EXPECT_EQ(app.waitForEnd(), 0);

    ASSERT_TRUE(stale->waitUntilReaped(60s));
    EXPECT_EQ(stale->exitStatus()->code, SIGKILL);
    EXPECT_FALSE(QFile::exists(AppPaths::pidFile("nqptp")));
    const QStringList log = appLog();
    EXPECT_TRUE(log.contains("WARN 停止接收端超过 2.0 秒未完成，不再等待")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("INFO 正在保存录音，保存完毕后退出")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("INFO " + LogText::receiverStopped)) << log.join('\n').toStdString();
}

// A renderer probe that never answers is given up and ended before the window comes, and the log file
// says why the software renderer draws; while it is still asked, it dies with the application however
// that ends.
TEST(Application, ARendererProbeThatNeverAnswersIsEndedAndDiesWithTheApplication) {
    PrivateBus bus;
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "waited for");
        TempHome home;
        QTemporaryDir helpers;
        const QByteArray pidFile = QFile::encodeName(helpers.filePath("pid"));
        const QString probe = helpers.filePath("renderer-probe");
        writeFile(probe, "#!/bin/sh\necho $$ > '" + pidFile + ".part' && mv '" + pidFile + ".part' '" + pidFile +
                             "'\nexec sleep 600\n");
        QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        App app(bus.address(), helpers.path());
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(QFile::decodeName(pidFile)); }));
        const pid_t pid = readFile(QFile::decodeName(pidFile)).trimmed().toInt();
        if (killed) {
            app.signal(SIGKILL);
            EXPECT_TRUE(waitUntil([&] { return processEnded(pid); })) << "the probe outlived the application";
            continue;
        }
        ASSERT_TRUE(launched());
        EXPECT_TRUE(processEnded(pid));
        EXPECT_TRUE(waitUntil([] {
            return appLog().contains("WARN renderer-probe 在 2 秒内没有回答，已结束它，窗口由 Qt Quick 的软件渲染器绘制");
        })) << appLog().join('\n').toStdString();
        app.signal(SIGTERM);
        EXPECT_EQ(app.waitForEnd(), 0);
    }
}

// An export that a kill ended left a partial conversion in the staging folder: the next start clears it.
TEST(Application, TheStartClearsWhatAKilledExportLeft) {
    TempHome home;
    PrivateBus bus;
    const QString partial = AppPaths::appleMusicStagingDir() + "/Song-1B4E28BA.m4a.part";
    writeFile(partial, "partial conversion");
    App app(bus.address());
    ASSERT_TRUE(launched());
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(partial); }));
    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForEnd(), 0);
}
