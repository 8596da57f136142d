#pragma once

#include <atomic>

// The stop request of one export run, shared by the main thread that asks and the export queue that
// obeys. Besides the flag it offers a descriptor that becomes readable once a stop is asked for, so a
// wait on a child process wakes at once.
class Cancellation {
public:
    Cancellation();
    ~Cancellation();
    Cancellation(const Cancellation&) = delete;
    Cancellation& operator=(const Cancellation&) = delete;

    void cancel();  // any thread
    void reset();   // between runs
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // Readable while a stop is asked for; for poll(), never read from by callers.
    int waitDescriptor() const { return eventFd_; }

private:
    std::atomic<bool> cancelled_{false};
    int eventFd_ = -1;
};
