#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// One long-lived worker thread that runs tasks one after another, in the order they were queued.
// Stands in for a labelled serial dispatch queue.
class SerialQueue {
public:
    using Task = std::function<void()>;

    explicit SerialQueue(std::string label);
    ~SerialQueue();  // drains what is queued, then joins

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    // Queues a task; tasks queued after shutdown() are dropped, and then the result is false.
    bool async(Task task);

    // Queues a task and waits for it at most `limit`. True when it ran in time. False when the queue was
    // shut down (the task never runs) or the limit passed first (the task still runs later).
    bool syncFor(Task task, std::chrono::milliseconds limit);

    // Waits until every task queued before this call has run, at most `limit`.
    bool drainFor(std::chrono::milliseconds limit);

    // Runs everything queued so far, then stops the thread. Idempotent; must not be called from the queue itself.
    void shutdown();

    bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

private:
    void run();

    const std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace platform
