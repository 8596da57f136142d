/*
 * Starts a program in a forked child with its standard streams redirected and its environment
 * merged, then watches it from a detached thread. launch() builds every argv and envp string
 * before fork, since becomeProgram() runs between fork and exec and must not allocate. A
 * close-on-exec pipe carries an exec failure's errno back to the parent, which then reaps the
 * child and throws. On success the child is wrapped with a process handle, and watch() reaps it,
 * records its status under mutex_ and runs the exit handler. captureOutput() builds on launch() to
 * collect a program's output within a deadline.
 */
#include "platform/ChildProcess.h"

#include "platform/FileDescriptor.h"
#include "platform/ThreadName.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {

namespace {

using Fd = FileDescriptor;

[[noreturn]] void throwErrno(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void becomeProgram(const char* path, char* const* argv, char* const* envp, pid_t parent, int in, int out,
                                int err, int errorPipe) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal is set before this check, so a parent thread that dies later still kills
    // the child; one that died earlier has left the child reparented, which makes getppid()
    // differ.
    if (::getppid() != parent) ::_exit(127);  // the parent thread is already gone

    if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
        const int error = errno;
        (void)!::write(errorPipe, &error, sizeof error);
        ::_exit(127);
    }
    // When a target descriptor already equals the standard one, dup2 does nothing and
    // close-on-exec stays set on it, so the flag is cleared explicitly.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::fcntl(fd, F_SETFD, 0);

    // Ignored signals (SIGPIPE) and the blocked mask would carry over into the program.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &byDefault, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Nothing of ours beyond the three standard streams reaches the program; the error pipe stays open
    // until exec succeeds.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);

    ::execve(path, argv, envp);
    const int error = errno;
    (void)!::write(errorPipe, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

std::shared_ptr<ChildProcess> ChildProcess::launch(Options options) {
    // Everything the child needs is prepared here: between fork and exec it may not allocate.
    std::vector<std::string> strings;
    // argv[0] is the executable itself, followed by the arguments in order.
    strings.reserve(options.arguments.size() + 1);
    strings.push_back(options.executable);
    for (auto& argument : options.arguments) strings.push_back(std::move(argument));
    std::vector<char*> argv;
    // These pointers stay valid only while `strings` is not modified.
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    // The environment: this process's, with the given entries replacing those of the same name.
    std::vector<std::string> environmentStrings;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        // The name keeps its '=', so the given "PATH=/x" replaces "PATH=..." but not
        // "PATHEXT=...".
        const auto name = text.substr(0, text.find('=') + 1);
        const bool replaced = std::any_of(options.environment.begin(), options.environment.end(),
                                          [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
        if (!replaced) environmentStrings.emplace_back(text);
    }
    for (auto& entry : options.environment) environmentStrings.push_back(std::move(entry));
    std::vector<char*> envp;
    for (auto& s : environmentStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    Fd nullIn(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (nullIn.get() < 0) throwErrno(errno, "open /dev/null");
    // A null output device is opened only when no output descriptor was given; standard error then
    // follows output unless errorFd is set.
    Fd nullOut(options.outputFd < 0 ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1);
    if (options.outputFd < 0 && nullOut.get() < 0) throwErrno(errno, "open /dev/null");
    const int out = options.outputFd < 0 ? nullOut.get() : options.outputFd;
    const int err = options.errorFd < 0 ? out : options.errorFd;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) < 0) throwErrno(errno, "pipe2");
    Fd errorRead(pipeFds[0]);
    Fd errorWrite(pipeFds[1]);

    // Taken before fork so the child can tell whether its parent has already gone.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throwErrno(errno, "fork");
    if (pid == 0)
        becomeProgram(options.executable.c_str(), argv.data(), envp.data(), parent, nullIn.get(), out, err,
                      errorWrite.get());

    // Our write end must be closed, or the read below would never see end of file once the child's
    // copy closes at a successful exec.
    errorWrite.reset();
    int childError = 0;
    ssize_t got;
    do {
        got = ::read(errorRead.get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    // A whole int means exec or dup2 failed, and 0 bytes means exec succeeded. No watcher exists
    // for this child yet, so it is reaped here before throwing.
    if (got == static_cast<ssize_t>(sizeof childError)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throwErrno(childError, "exec");
    }

    auto handle = ProcessHandle::open(pid);
    if (!handle) {  // cannot happen for an unreaped child, short of running out of descriptors
        const int error = errno;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throwErrno(error, "pidfd_open");
    }
    std::shared_ptr<ChildProcess> child(
        new ChildProcess(std::move(*handle), options.executable, std::move(options.onExit)));
    // The thread's copy of the shared pointer keeps the object alive until watch() returns, even
    // if the caller drops its own.
    std::thread([child] { child->watch(); }).detach();
    return child;
}

ChildProcess::ChildProcess(ProcessHandle handle, std::string executable, ExitHandler onExit)
    : handle_(std::move(handle)), executable_(std::move(executable)), onExit_(std::move(onExit)) {}

ChildProcess::~ChildProcess() = default;

std::optional<ProcessExit> ChildProcess::exitStatus() const {
    std::lock_guard lock(mutex_);
    return exit_;
}

bool ChildProcess::waitUntilReaped(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return reaped_.wait_for(lock, limit, [this] { return handled_; });
}

void ChildProcess::watch() {
    setCurrentThreadName("child-watch");
    siginfo_t info{};
    // Stays exited with code -1 when the status could not be collected.
    ProcessExit ended{ProcessExit::Reason::exited, -1};
    for (;;) {
        // Waits on the pidfd and reaps the child. Any other si_code (killed or dumped) is treated
        // as signalled, with si_status holding the signal number.
        if (::waitid(P_PIDFD, static_cast<id_t>(handle_.fd()), &info, WEXITED) == 0) {
            if (info.si_code == CLD_EXITED)
                ended = {ProcessExit::Reason::exited, info.si_status};
            else
                ended = {ProcessExit::Reason::signalled, info.si_status};
            break;
        }
        if (errno == EINTR) continue;
        // Someone else reaped it: the end is known, its status is not.
        handle_.waitForEnd(std::chrono::hours(24 * 365));
        break;
    }
    {
        std::lock_guard lock(mutex_);
        exit_ = ended;
    }
    // The handler runs outside the lock, so it may call exitStatus() on this object.
    if (onExit_) onExit_(shared_from_this(), ended);
    {
        std::lock_guard lock(mutex_);
        handled_ = true;
        // Clearing the handler releases whatever it captured. handled_ is set only afterwards, so
        // waitUntilReaped() returns true only once the handler has finished.
        onExit_ = nullptr;
    }
    reaped_.notify_all();
}

std::optional<std::string> captureOutput(const std::string& executable, const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds limit, std::size_t maxBytes) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) < 0) return std::nullopt;
    Fd readEnd(pipeFds[0]);
    std::shared_ptr<ChildProcess> child;
    {
        // The write end closes in this process when the scope ends, so the read loop sees end of
        // file once the child and anything that inherited the end have closed it.
        Fd writeEnd(pipeFds[1]);
        try {
            // errorFd is left at -1, so standard error goes to the same pipe as output.
            child = ChildProcess::launch({executable, arguments, writeEnd.get(), {}});
        } catch (const std::system_error&) {
            return std::nullopt;
        }
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    std::string output;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{readEnd.get(), POLLIN, 0};
        // Waits in slices of at most a second, so the deadline is checked again. With 2500 ms left
        // the wait is 1000 ms.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        // The append is trimmed to what remains: with maxBytes 5000, 4096 already held and 4096
        // read, 904 bytes are kept.
        output.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), maxBytes - output.size()));
        if (output.size() >= maxBytes) break;
    }
    // The child gets whatever time is left before the deadline, or none, before it is killed.
    if (!child->waitForExit(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(deadline - Clock::now(), Clock::duration::zero()))))
        child->signal(SIGKILL);
    return output;
}

}  // namespace platform
