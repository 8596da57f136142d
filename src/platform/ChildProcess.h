#pragma once

#include "platform/ProcessHandle.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// How a child ended: its exit code, or the signal that ended it.
struct ProcessExit {
    enum class Reason { exited, signalled };
    Reason reason = Reason::exited;
    int code = 0;  // the exit code, or the signal number

    friend bool operator==(const ProcessExit&, const ProcessExit&) = default;
};

// One child program: started with its output redirected, watched by a thread of its own that reaps it
// and reports its end. Only this child is ever waited for, never "any child", so children that other
// parts of the process start (Qt, libraries) are left to their owners.
//
// The child dies with the thread that launched it (parent-death signal SIGKILL): launch from a thread
// that lives as long as the child should, such as a serial queue's worker.
class ChildProcess : public std::enable_shared_from_this<ChildProcess> {
public:
    using ExitHandler = std::function<void(const std::shared_ptr<ChildProcess>&, const ProcessExit&)>;

    struct Options {
        std::string executable;
        std::vector<std::string> arguments;      // after the program name
        int outputFd = -1;                       // standard output and error; -1 for the null device
        ExitHandler onExit;                      // runs on the watcher thread once the child is reaped
        int errorFd = -1;                        // standard error apart from output; -1: where output goes
        std::vector<std::string> environment{};  // "NAME=value": this process's environment with these set
    };

    // Throws std::system_error when the program cannot be started (its errno, exec failures included).
    static std::shared_ptr<ChildProcess> launch(Options options);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return handle_.pid(); }
    const std::string& executable() const { return executable_; }

    bool isRunning() const { return handle_.isRunning(); }
    bool signal(int signalNumber) const { return handle_.signal(signalNumber); }

    // True once the child has ended within the limit.
    bool waitForExit(std::chrono::milliseconds limit) const { return handle_.waitForEnd(limit); }

    // The way it ended, once the watcher has reaped it.
    std::optional<ProcessExit> exitStatus() const;

    // Blocks until the watcher has reaped the child and run the exit handler, at most `limit`.
    bool waitUntilReaped(std::chrono::milliseconds limit) const;

private:
    ChildProcess(ProcessHandle handle, std::string executable, ExitHandler onExit);
    void watch();

    ProcessHandle handle_;
    const std::string executable_;
    ExitHandler onExit_;
    mutable std::mutex mutex_;
    mutable std::condition_variable reaped_;
    std::optional<ProcessExit> exit_;
    bool handled_ = false;
};

// Runs a program to its end and returns what it wrote (standard output and error together, at most
// `maxBytes`). A program still running after `limit` is killed; none when it cannot be started.
std::optional<std::string> captureOutput(const std::string& executable, const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds limit, std::size_t maxBytes);

}  // namespace platform
