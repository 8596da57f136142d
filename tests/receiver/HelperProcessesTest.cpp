/*
 * Tests the receiver's helper-process plumbing against real processes, pipes and files under a
 * temporary home. It covers pid-file parsing and writing, creating and removing the three named
 * pipes, launching and ending a helper that has its own log, cleaning up helpers left from an
 * earlier run, waiting for the PTP ports, and asking a receiver program for its version. Children
 * are started through platform::ChildProcess and are usually reaped before their exit status or
 * output is checked. The StaleProcesses fixture runs StaleProcessCleanup with a resolver that
 * knows where nqptp lives and gives nothing for shairport-sync.
 */
#include "core/AppPaths.h"
#include "core/Log.h"
#include "platform/ChildProcess.h"
#include "receiver/ReceiverError.h"
#include "receiver/helpers/HelperProcess.h"
#include "receiver/helpers/PidFile.h"
#include "receiver/helpers/PtpPortWait.h"
#include "receiver/helpers/ReceiverProfile.h"
#include "receiver/helpers/StaleProcessCleanup.h"
#include "receiver/pipes/ReceiverFifos.h"
#include "support/TempHome.h"

#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

using namespace std::chrono_literals;

namespace {

// A helper program of our own making: a link to `target` under the helper's name.
QString linkHelper(const QString& dir, const QString& name, const char* target) {
    const QString path = dir + QLatin1Char('/') + name;
    // std::filesystem::create_symlink throws if the path already exists, so every call in one
    // directory needs a fresh name.
    std::filesystem::create_symlink(target, QFile::encodeName(path).toStdString());
    return path;
}

std::shared_ptr<platform::ChildProcess> start(const std::string& program, std::vector<std::string> arguments) {
    return platform::ChildProcess::launch({program, std::move(arguments), -1, {}});
}

}  // namespace

// The accepted forms are a decimal id with optional surrounding whitespace and an optional leading
// plus. Rejected are 0, 1 and every negative value, which kill() would take as a process group,
// init or all processes. Letters, inner spaces, a lone sign and 2147483648 (one past the largest
// 32-bit value) are rejected too.
TEST(PidFile, ParsesOnlyIdsOfSingleProcesses) {
    const std::pair<const char*, std::optional<pid_t>> cases[] = {
        {" 4242\n", 4242}, {"+17", 17},   {"2147483647", 2147483647},
        {"letters", {}},   {"  \n\t", {}}, {"", {}},
        {"12a", {}},       {"4 2", {}},    {"2147483648", {}},
        {"-2147483649", {}}, {"0", {}},    {"1", {}},
        {"-1", {}},        {"-4242", {}},  {"+", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(PidFile::parse(QString::fromUtf8(text)), expected) << text;
}

TEST(PidFile, WritesTheIdAndANewlineAndReadsTheWholeFile) {
    TempHome home;
    const QString path = home.path() + "/x.pid";
    PidFile::write(31337, path);
    EXPECT_EQ(readFile(path), "31337\n");
    EXPECT_EQ(PidFile::read(path), 31337);
    writeFile(path, "4242" + QByteArray(100, ' ') + "junk\n");  // the whole file counts
    EXPECT_EQ(PidFile::read(path), std::nullopt);
    PidFile::remove(path);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ReceiverFifos, CreatesThreePipesForTheUserAloneAndRemovesThem) {
    TempHome home;
    AppPaths::ensureDirectories();
    // A regular file already at the audio pipe's path must end up replaced by a pipe.
    writeFile(AppPaths::audioFIFO(), "an old regular file");
    // With the umask cleared, the 0600 mode checked below can only come from prepare() itself, not
    // from the process mask stripping group and other bits.
    const mode_t oldMask = ::umask(0);
    ReceiverFifos::prepare();
    ::umask(oldMask);
    for (const QString& path : {AppPaths::audioFIFO(), AppPaths::metaFIFO(), AppPaths::remoteFIFO()}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << path.toStdString();
        EXPECT_EQ(st.st_mode & 07777, 0600u) << path.toStdString();
    }
    ReceiverFifos::prepare();  // pipes from an earlier start are replaced
    // A second remove() on pipes that are already gone must be harmless.
    ReceiverFifos::remove();
    ReceiverFifos::remove();
    for (const QString& path : {AppPaths::audioFIFO(), AppPaths::metaFIFO(), AppPaths::remoteFIFO()})
        EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(ReceiverFifos, FailureNamesThePipeAndTheError) {
    TempHome home;  // the working folder does not exist
    try {
        // ensureDirectories() is not called, so creating the first pipe (the audio one) fails with
        // ENOENT. The absent meta pipe afterwards shows that prepare() stops at the first failure.
        ReceiverFifos::prepare();
        FAIL() << "no error";
    } catch (const ReceiverError& e) {
        EXPECT_EQ(e.kind(), ReceiverError::Kind::fifoCreateFailed);
        EXPECT_EQ(e.path(), AppPaths::audioFIFO());
        EXPECT_EQ(e.errorNumber(), ENOENT);
        EXPECT_TRUE(e.description().contains(AppPaths::audioFIFO()));
    }
    EXPECT_FALSE(QFileInfo::exists(AppPaths::metaFIFO()));
}

TEST(HelperProcess, EachLaunchEmptiesTheLogAndRecordsThePid) {
    TempHome home;
    QTemporaryDir bin;
    const QString program = bin.filePath("talker");
    // The script writes its argument to stdout and a fixed line to stderr. The exact log content
    // after each run shows that both streams land in the log and that every launch truncates what
    // the previous run wrote.
    writeFile(program, "#!/bin/sh\necho \"run $1\"\necho oops >&2\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    HelperProcess helper("talker", AppPaths::nqptpLog(), AppPaths::pidFile("talker"));
    for (const char* run : {"one", "two"}) {
        helper.launch(program, {run}, {});
        EXPECT_EQ(PidFile::read(AppPaths::pidFile("talker")), helper.child()->pid());
        // Waiting for the reap ensures the script has finished writing before the log is read.
        ASSERT_TRUE(helper.child()->waitUntilReaped(60s));
        EXPECT_EQ(readFile(AppPaths::nqptpLog()), QByteArray("run ") + run + "\noops\n");
    }
    helper.end(1s);
    EXPECT_FALSE(QFile::exists(AppPaths::pidFile("talker")));
}

TEST(HelperProcess, ALaunchThatFailsKeepsTheEarlierChild) {
    TempHome home;
    HelperProcess helper("sleeper", AppPaths::nqptpLog(), AppPaths::pidFile("sleeper"));
    helper.launch("/bin/sleep", {"30"}, {});
    const auto first = helper.child();
    // A program path that does not exist makes launch() throw std::system_error, and the earlier
    // sleeping child must stay the current one, so end() still has it to stop.
    EXPECT_THROW(helper.launch(home.path() + "/missing", {}, {}), std::system_error);
    EXPECT_EQ(helper.child(), first);
    helper.end(3s);
    EXPECT_TRUE(first->waitForExit(60s));
}

TEST(HelperProcess, EndKillsAProgramThatIgnoresTheTerminateSignal) {
    TempHome home;
    AppPaths::ensureDirectories();
    Log::startFileLogging(home.path() + "/app.log");
    HelperProcess helper("stubborn", AppPaths::nqptpLog(), AppPaths::pidFile("stubborn"));
    // The empty trap makes the shell ignore SIGTERM, and it prints ready only after the trap is
    // set. Waiting for that word ensures end() meets a process that really ignores the signal.
    helper.launch("/bin/sh", {"-c", "trap '' TERM; echo ready; while :; do sleep 0.05; done"}, {});
    ASSERT_TRUE(waitUntil([] { return readFile(AppPaths::nqptpLog()).contains("ready"); }));
    const auto child = helper.child();
    // With a one-second grace, end() must fall back to SIGKILL; the exit status carries that
    // signal number as its code, and the helper holds no child afterwards.
    helper.end(1s);
    ASSERT_TRUE(child->waitUntilReaped(60s));
    EXPECT_EQ(child->exitStatus()->code, SIGKILL);
    EXPECT_EQ(helper.child(), nullptr);
    // The application log must contain both the terminate notice with this child's pid and the
    // warning about the forced kill.
    const QByteArray log = readFile(home.path() + "/app.log");
    EXPECT_TRUE(log.contains("INFO 向 stubborn(PID " + QByteArray::number(child->pid()) + ") 发送 SIGTERM…"));
    EXPECT_TRUE(log.contains("WARN stubborn 1 秒内未退出，强制结束"));
}

class StaleProcesses : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::ensureDirectories(); }

    // Only nqptp resolves to a program; shairport-sync resolves to nothing, so in these tests its
    // pid file is only ever removed.
    void cleanUp(const QString& expectedProgram, std::chrono::milliseconds grace = 1s) {
        StaleProcessCleanup::run({"nqptp", "shairport-sync"},
                                 [&](const QString& name) -> std::optional<QString> {
                                     if (name == "nqptp") return expectedProgram;
                                     return std::nullopt;
                                 },
                                 grace);
    }

    TempHome home;
    QTemporaryDir bin;
};

TEST_F(StaleProcesses, AnUnrelatedProcessIsLeftAlive) {
    // One /bin/sleep process is named in both pid files. Its executable is not the /bin/true that
    // nqptp resolves to, and shairport-sync has no program, so it must survive while both files
    // are deleted.
    auto unrelated = start("/bin/sleep", {"30"});
    PidFile::write(unrelated->pid(), AppPaths::pidFile("nqptp"));
    PidFile::write(unrelated->pid(), AppPaths::pidFile("shairport-sync"));
    cleanUp(linkHelper(bin.path(), "nqptp", "/bin/true"));
    EXPECT_TRUE(unrelated->isRunning());
    EXPECT_FALSE(QFile::exists(AppPaths::pidFile("nqptp")));
    EXPECT_FALSE(QFile::exists(AppPaths::pidFile("shairport-sync")));
    unrelated->signal(SIGKILL);
}

TEST_F(StaleProcesses, IdsThatAddressGroupsOrInitAreNeverSignalled) {
    const QByteArray ownGroup = "-" + QByteArray::number(::getpgrp());
    // Passed to kill(), 0, 1, -1 and the negated group of this test process would hit a group,
    // init or every process. Each should only cost the pid file, and reaching SUCCEED shows this
    // process's own group was not signalled.
    for (const QByteArray& text : {QByteArray("0"), QByteArray("1"), QByteArray("-1"), ownGroup}) {
        writeFile(AppPaths::pidFile("nqptp"), text + "\n");
        // Each round links under a different name because create_symlink refuses a path that
        // already exists.
        cleanUp(linkHelper(bin.path(), "nqptp" + QString::fromLatin1(text), "/bin/sh"));
        EXPECT_FALSE(QFile::exists(AppPaths::pidFile("nqptp"))) << text.constData();
    }
    SUCCEED() << "still here";
}

TEST_F(StaleProcesses, OurStaleHelperIsTerminatedOrKilled) {
    const QString helper = linkHelper(bin.path(), "nqptp", "/bin/sleep");
    auto polite = start(QFile::encodeName(helper).toStdString(), {"30"});
    // The shell ignores SIGTERM and then execs the link. An ignored signal stays ignored across
    // exec, so the resulting sleep can only be stopped by SIGKILL.
    auto stubborn = start("/bin/sh", {"-c", "trap '' TERM; exec " + QFile::encodeName(helper).toStdString() + " 30"});
    // Until the exec happens, this pid still runs the shell and would not match the helper.
    // canonical() is used because /bin/sleep may itself be a link.
    ASSERT_TRUE(waitUntil([&] {
        const auto handle = platform::ProcessHandle::open(stubborn->pid());
        return handle && handle->executablePath() == std::filesystem::canonical("/bin/sleep");
    }));
    // The polite one has all the time it needs to end on the terminate signal; the stubborn one never does.
    for (const auto& [child, grace] : {std::pair{polite, 60s}, std::pair{stubborn, 1s}}) {
        PidFile::write(child->pid(), AppPaths::pidFile("nqptp"));
        // Each pid file is written just before its own cleanup, since every cleanup deletes it.
        cleanUp(helper, grace);
        ASSERT_TRUE(child->waitUntilReaped(60s));
        EXPECT_FALSE(QFile::exists(AppPaths::pidFile("nqptp")));
    }
    EXPECT_EQ(polite->exitStatus()->code, SIGTERM);
    EXPECT_EQ(stubborn->exitStatus()->code, SIGKILL);
}

TEST_F(StaleProcesses, AGoneProcessOnlyLosesItsPidFile) {
    // Once reaped, the pid no longer names this process, and bin/nqptp does not even exist;
    // cleanup must still just delete the shairport-sync pid file.
    auto gone = start("/bin/true", {});
    ASSERT_TRUE(gone->waitUntilReaped(60s));
    PidFile::write(gone->pid(), AppPaths::pidFile("shairport-sync"));
    cleanUp(bin.path() + "/nqptp");
    EXPECT_FALSE(QFile::exists(AppPaths::pidFile("shairport-sync")));
}

TEST(PtpPortWait, ReturnsOnceEitherPortIsTakenAndFailsOtherwise) {
    std::set<quint16> bound;
    bool running = true;
    auto wait = [&](std::chrono::milliseconds limit) {
        // The two lambdas stand in for probing a port and for whether the helper still runs. The
        // program name and log path are expected back in a helperExitedEarly error.
        waitForPTPPorts(limit, {40319, 40320}, [&](quint16 port) { return bound.count(port) > 0; },
                        [&] { return running; }, "nqptp", "/logs/nqptp.log");
    };
    // Either port alone is enough: only the second one is bound here.
    bound = {40320};
    EXPECT_NO_THROW(wait(1s));
    bound = {};
    try {
        wait(300ms);
        ADD_FAILURE();
    } catch (const ReceiverError& e) {
        EXPECT_EQ(e.kind(), ReceiverError::Kind::ptpPortsNotReady);
    }
    // Once the helper stops running, the wait must report helperExitedEarly with the program and
    // its log path rather than a port timeout.
    running = false;
    try {
        wait(5s);
        ADD_FAILURE();
    } catch (const ReceiverError& e) {
        EXPECT_EQ(e.kind(), ReceiverError::Kind::helperExitedEarly);
        EXPECT_EQ(e.program(), "nqptp");
        EXPECT_EQ(e.path(), "/logs/nqptp.log");
    }
    // With a zero limit the expected kind is ptpPortsNotReady even though the helper has stopped,
    // so the timeout takes precedence.
    try {
        wait(0ms);
        ADD_FAILURE();
    } catch (const ReceiverError& e) {
        EXPECT_EQ(e.kind(), ReceiverError::Kind::ptpPortsNotReady);
    }
}

// AirPlay1 must stand as a whole word, bounded by the start or end of the text, a dash or a line
// break, and in exactly this case: AirPlay10, NoAirPlay1 and airplay1 do not count.
TEST(ReceiverProfile, AirPlay1OnlyIsAWordOfTheVersionAnswer) {
    const std::pair<const char*, bool> cases[] = {
        {"3.3.8-tundra-AirPlay1", true},
        {"shairport-sync\n3.3.8-tundra-AirPlay1-OpenSSL\n", true},
        {"AirPlay1", true},
        {"4.3.2-AirPlay2-OpenSSL-Avahi", false},
        {"3.3.8-AirPlay10", false},
        {"3.3.8-NoAirPlay1", false},
        {"3.3.8-airplay1", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ReceiverProfile::isAirPlay1Only(text), expected) << text;
}

TEST(ReceiverProfile, AsksTheProgramForItsVersion) {
    QTemporaryDir bin;
    const QString program = bin.filePath("receiver");
    // The script answers only when its first argument is -V. The trailing newline from echo is
    // absent from the expected result, so the answer comes back trimmed.
    writeFile(program, "#!/bin/sh\n[ \"$1\" = -V ] && echo '3.3.8-tundra-AirPlay1'\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(ReceiverProfile::versionOf(program), "3.3.8-tundra-AirPlay1");
    // A missing program and one that stays silent past the 500 ms limit both give an empty
    // version.
    EXPECT_EQ(ReceiverProfile::versionOf(bin.filePath("missing")), "");
    const QString silent = bin.filePath("silent");
    writeFile(silent, "#!/bin/sh\nexec sleep 30\n");
    QFile::setPermissions(silent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(ReceiverProfile::versionOf(silent, 500ms), "");
}
