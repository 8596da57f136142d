/*
 * Tests platform::ChildProcess and ProcessHandle by launching real programs under /bin. The launch
 * helper passes an exit callback that fulfils a shared promise, so endOf can wait on its future
 * with a 60-second limit. The cases cover the exit code and output redirection, signalling, launch
 * errors thrown as std::system_error, and what the child does not inherit. They also cover the
 * child dying with its launching thread and which pids ProcessHandle refuses.
 */
#include "platform/ChildProcess.h"
#include "support/TempHome.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

using platform::ChildProcess;
using platform::ProcessExit;
using namespace std::chrono_literals;

namespace {

struct Launched {
    std::shared_ptr<ChildProcess> child;
    // The callback captures its own shared_ptr to the promise, so the promise stays alive however
    // Launched is copied; the future is taken once, at construction.
    std::shared_ptr<std::promise<ProcessExit>> reported = std::make_shared<std::promise<ProcessExit>>();
    std::future<ProcessExit> ended = reported->get_future();
};

Launched launch(std::string program, std::vector<std::string> arguments, int outputFd = -1) {
    Launched run;
    run.child = ChildProcess::launch({std::move(program), std::move(arguments), outputFd,
                                      [promise = run.reported](const auto&, const ProcessExit& e) {
                                          promise->set_value(e);
                                      }});
    return run;
}

// get() can be called only once per future, so each Launched is passed here at most once.
ProcessExit endOf(Launched& run) {
    EXPECT_EQ(run.ended.wait_for(60s), std::future_status::ready);
    return run.ended.get();
}

}  // namespace

TEST(ChildProcess, ReportsExitCodeAndWritesBothStreamsToTheGivenFile) {
    QTemporaryDir dir;
    const QByteArray logPath = QFile::encodeName(dir.filePath("out.log"));
    // O_APPEND keeps the child's stdout and stderr, which share this descriptor, from overwriting
    // each other. The test's own copy is closed right after launch.
    const int fd = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    auto run = launch("/bin/sh", {"-c", "echo out; echo err >&2; read line; echo \"in=[$line]\"; exit 3"}, fd);
    ::close(fd);
    // The script's exit 3 comes back as a normal exit with code 3, both from the callback and from
    // exitStatus.
    EXPECT_EQ(endOf(run), (ProcessExit{ProcessExit::Reason::exited, 3}));
    EXPECT_TRUE(run.child->waitUntilReaped(60s));
    EXPECT_EQ(run.child->exitStatus(), (ProcessExit{ProcessExit::Reason::exited, 3}));
    EXPECT_FALSE(run.child->isRunning());
    EXPECT_EQ(readFile(dir.filePath("out.log")), "out\nerr\nin=[]\n");  // standard input is the null device
}

TEST(ChildProcess, SignalEndsItAndTheSignalIsReported) {
    auto run = launch("/bin/sleep", {"30"});
    EXPECT_TRUE(run.child->isRunning());
    // sleep 30 is still running after 100 ms, so the short wait runs out.
    EXPECT_FALSE(run.child->waitForExit(100ms));
    EXPECT_TRUE(run.child->signal(SIGKILL));
    EXPECT_TRUE(run.child->waitForExit(60s));
    EXPECT_EQ(endOf(run), (ProcessExit{ProcessExit::Reason::signalled, SIGKILL}));
    EXPECT_TRUE(run.child->waitUntilReaped(60s));
    EXPECT_FALSE(run.child->signal(SIGTERM));  // gone: the number is never signalled again
}

TEST(ChildProcess, MissingOrNonExecutableProgramThrowsItsError) {
    QTemporaryDir dir;
    writeFile(dir.filePath("plain"), "#!/bin/sh\n");
    // A missing path gives ENOENT; a file written without the execute bit gives EACCES.
    const std::pair<QString, int> cases[] = {{dir.filePath("missing"), ENOENT}, {dir.filePath("plain"), EACCES}};
    for (const auto& [path, error] : cases) {
        try {
            ChildProcess::launch({path.toStdString(), {}, -1, {}});
            ADD_FAILURE() << "launched " << path.toStdString();
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), error) << path.toStdString();
        }
    }
}

TEST(ChildProcess, ProgramStartsCleanWithoutOurIgnoredSignalsOrDescriptors) {
    // The test process ignores SIGPIPE and holds a descriptor without close-on-exec.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // A number of 3 or more shows it is not one of the standard streams.
    ASSERT_GE(leaked, 3);
    QTemporaryDir dir;
    const QByteArray logPath = QFile::encodeName(dir.filePath("out.log"));
    const int fd = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // grep prints the child's ignored-signal mask; the test -e prints "leaked" only if the leaked
    // number is open in the child.
    auto run = launch("/bin/sh", {"-c", "grep SigIgn /proc/self/status; test -e /proc/$$/fd/" + std::to_string(leaked)
                                             + " && echo leaked; exit 0"},
                      fd);
    ::close(fd);
    ::close(leaked);
    EXPECT_EQ(endOf(run).code, 0);
    // An all-zero mask means no signal is ignored, and the missing "leaked" line means the
    // descriptor was not inherited.
    EXPECT_EQ(readFile(dir.filePath("out.log")), "SigIgn:\t0000000000000000\n");
}

TEST(ChildProcess, DiesWithTheThreadThatLaunchedIt) {
    Launched run;
    // The launching thread ends right after launch, and the child is then killed with SIGKILL.
    std::thread([&run] { run = launch("/bin/sleep", {"30"}); }).join();
    EXPECT_EQ(endOf(run), (ProcessExit{ProcessExit::Reason::signalled, SIGKILL}));
}

TEST(ProcessHandle, RefusesPidsThatAddressGroupsOrInit) {
    // 0 and negative pids address process groups or every process, and 1 is init.
    for (pid_t pid : {0, 1, -1, -4242}) EXPECT_FALSE(platform::ProcessHandle::open(pid)) << pid;
}

TEST(ProcessHandle, NamesTheProgramAProcessRuns) {
    auto run = launch("/bin/sleep", {"30"});
    auto handle = platform::ProcessHandle::open(run.child->pid());
    ASSERT_TRUE(handle);
    // Signal 0 checks that the process exists without sending anything.
    EXPECT_TRUE(handle->signal(0));
    EXPECT_EQ(handle->executablePath(), std::filesystem::canonical("/bin/sleep").string());
    run.child->signal(SIGKILL);
    endOf(run);
    // After the child has ended, the handle reports it gone and gives an empty executable path.
    EXPECT_FALSE(handle->isRunning());
    EXPECT_FALSE(handle->signal(0));
    EXPECT_EQ(handle->executablePath(), "");
}
