#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace platform {

// A process descriptor (pidfd) on one process, our child or not. Unlike a bare pid it can never come to
// mean another process: once the process has ended, signals report failure instead of reaching
// whichever process took the number over.
class ProcessHandle {
public:
    // None for pid 0, 1 or a negative pid, and for a pid that names no process.
    static std::optional<ProcessHandle> open(pid_t pid);

    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle();

    pid_t pid() const { return pid_; }
    int fd() const { return fd_; }

    // False once the process has ended, reaped or not.
    bool isRunning() const;

    // Blocks until the process ends or the limit passes; true when it has ended.
    bool waitForEnd(std::chrono::milliseconds limit) const;

    // Sends the signal; false when it could not be delivered (ended, or not ours to signal). Signal 0
    // delivers nothing and only tells whether a signal could be.
    bool signal(int signalNumber) const;

    // The program file the process runs, as /proc shows it (a file replaced or removed since the start
    // loses the kernel's " (deleted)" mark); empty when it cannot be read, as for another user's process.
    std::string executablePath() const;

private:
    ProcessHandle(pid_t pid, int fd) : pid_(pid), fd_(fd) {}

    pid_t pid_ = -1;
    int fd_ = -1;
};

}  // namespace platform
