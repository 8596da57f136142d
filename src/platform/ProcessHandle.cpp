/*
 * Wraps a Linux process descriptor from pidfd_open so that one process can be watched, signalled
 * and inspected without a bare pid drifting to a reused number. open() checks the pid and takes
 * the descriptor, which the handle alone owns: a move hands it over and the destructor closes it.
 * isRunning() and waitForEnd() both poll the descriptor, which turns readable once the process
 * ends. executablePath() reads /proc by pid, then calls isRunning() so the answer still belongs to
 * the same process.
 */
#include "platform/ProcessHandle.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>
#include <utility>

namespace platform {

namespace {
int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Returns true when the descriptor is readable within timeoutMs, retrying whenever a signal
// interrupts poll; a timeout of 0 checks without waiting.
bool readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeoutMs);
        if (n >= 0) return n > 0;
        if (errno != EINTR) return true;  // a descriptor we cannot poll tells nothing good about the process
    }
}
}  // namespace

std::optional<ProcessHandle> ProcessHandle::open(pid_t pid) {
    if (pid <= 1) return std::nullopt;  // 0, -1 and below address groups of processes; 1 is init
    const int fd = pidfdOpen(pid);
    if (fd < 0) return std::nullopt;
    return ProcessHandle(pid, fd);
}

// The source is left with -1 in both fields, so its destructor closes nothing.
ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), fd_(std::exchange(other.fd_, -1)) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        pid_ = std::exchange(other.pid_, -1);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

ProcessHandle::~ProcessHandle() {
    if (fd_ >= 0) ::close(fd_);
}

bool ProcessHandle::isRunning() const { return fd_ >= 0 && !readable(fd_, 0); }

// Waits in slices so that a long limit fits poll's int timeout. After a timed-out slice the time
// left is worked out again, and when it reaches 0 one last zero-wait poll runs before giving up.
// Example: with a 50 ms limit the first slice is 50; if it times out, left is about 0, so a poll
// of 0 follows and the result is false.
bool ProcessHandle::waitForEnd(std::chrono::milliseconds limit) const {
    if (fd_ < 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int slice = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
        if (readable(fd_, slice)) return true;
        if (left.count() <= 0) return false;
    }
}

bool ProcessHandle::signal(int signalNumber) const {
    if (fd_ < 0) return false;
    return ::syscall(SYS_pidfd_send_signal, fd_, signalNumber, nullptr, 0) == 0;
}

std::string ProcessHandle::executablePath() const {
    const std::string link = "/proc/" + std::to_string(pid_) + "/exe";
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    // readlink does not terminate the text and fills the whole buffer when the target may be cut
    // off, so a full buffer counts as unreadable.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
    std::string path(buffer, static_cast<size_t>(n));
    // The number may have been reused between open() and the read: only a process that is still the one
    // the descriptor names makes the answer valid.
    if (!isRunning()) return {};
    // Only a trailing mark is removed, and only when something comes before it.
    constexpr std::string_view deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

}  // namespace platform
