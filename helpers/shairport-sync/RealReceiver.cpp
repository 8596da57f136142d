/*
 * Runs the real receiver as a child process through fork and exec, and watches it through a pidfd
 * that becomes readable when it ends. The constructor must succeed before signal and reap are
 * used. After reap() no more signals are sent, and the destructor kills and waits for a child that
 * was never reaped. versionOf runs a program once on its own, reads its standard output through a
 * pipe and keeps the first line.
 */
#include "shairport-sync/RealReceiver.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace bridge {
namespace {

// The list points into `program` and `arguments`, so they must outlive it; execv takes non-const
// pointers but does not write through them, and it needs the closing nullptr.
std::vector<char*> argv(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> list;
    list.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) list.push_back(const_cast<char*>(argument.c_str()));
    list.push_back(nullptr);
    return list;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(pid_t parent, char* const* args, int stdoutFd, int stderrFd = -1) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, the death signal would never come, so the child
    // stops at once.
    if (getppid() != parent) _exit(127);
    // The signal mask and an ignored SIGPIPE carry over across exec, so both are reset to give the
    // receiver the usual defaults.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    if (stdoutFd >= 0) dup2(stdoutFd, STDOUT_FILENO);
    if (stderrFd >= 0) dup2(stderrFd, STDERR_FILENO);
    // execv returns only on failure; _exit skips the parent's atexit handlers and its copied stdio
    // buffers.
    execv(args[0], args);
    static const char message[] = "tundra bridge: cannot run the receiver program\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
    _exit(127);
}

}  // namespace

std::string RealReceiver::programPath() {
    const char* value = std::getenv(kProgramVariable);
    return value && *value ? value : kDefaultProgram;
}

RealReceiver::RealReceiver(const std::string& program, const std::vector<std::string>& arguments, int logFd) {
    auto args = argv(program, arguments);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (pid_ == 0) execChild(parent, args.data(), -1, logFd);
    // If the child cannot be watched, it is killed and waited for so that no stray process
    // remains.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ < 0) {
        const int error = errno;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::system_error(error, std::generic_category(), "pidfd_open");
    }
}

RealReceiver::~RealReceiver() {
    if (!reaped_) {
        signal(SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(pidfd_);
}

void RealReceiver::signal(int number) {
    // Sending through the pidfd cannot reach another process that has reused the number.
    if (!reaped_) syscall(SYS_pidfd_send_signal, pidfd_, number, nullptr, 0);
}

RealReceiver::Exit RealReceiver::reap() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
    return {false, WEXITSTATUS(status)};
}

std::optional<std::string> RealReceiver::versionOf(const std::string& program) {
    int fds[2];
    // The pipe is close-on-exec, but the copy that dup2 makes on the child's standard output is
    // not, so only that copy survives the exec.
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    const std::vector<std::string> arguments{"-V"};
    auto args = argv(program, arguments);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) execChild(parent, args.data(), fds[1]);
    // The parent closes its write end so that read sees end of file once the child's copy closes.
    close(fds[1]);
    std::string output;
    char buffer[512];
    ssize_t count;
    while ((count = read(fds[0], buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR))
        if (count > 0) output.append(buffer, static_cast<size_t>(count));
    close(fds[0]);
    if (pid > 0)
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    // Keeps the text before the first CR or LF, for example "a\r\nb" becomes "a"; with no line end
    // the whole output stays.
    const auto end = output.find_first_of("\r\n");
    output = output.substr(0, end);
    if (pid < 0 || output.empty()) return std::nullopt;
    return output;
}

}  // namespace bridge
