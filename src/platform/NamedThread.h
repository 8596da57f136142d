#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// A thread with a name and a stack size of its own, for the long-running reader loops. Stands in for a
// thread object created with a name and a stack size. Not copyable; destroying it waits for the body.
class NamedThread {
public:
    NamedThread() = default;
    ~NamedThread();

    NamedThread(const NamedThread&) = delete;
    NamedThread& operator=(const NamedThread&) = delete;

    // Runs `body` on a new thread named `name` (cut to what Linux keeps) with `stackBytes` of stack.
    // False when the system refuses the thread or one is still held (see join()).
    bool start(const std::string& name, std::size_t stackBytes, std::function<void()> body);

    // True from start() until the body has returned.
    bool isRunning() const;

    // Waits at most `limit` for the body to return; true when it has, and the thread is then released.
    // On false the thread is still held: a later waitFor() or join() collects it.
    bool waitFor(std::chrono::milliseconds limit);

    // Waits for the body without a limit (nothing to do when no thread is held).
    void join();

    bool isHeld() const { return state_ != nullptr; }

private:
    struct State;
    static void* threadMain(void* state);

    std::shared_ptr<State> state_;
};

}  // namespace platform
