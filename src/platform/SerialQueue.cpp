/*
 * Runs queued tasks on one worker thread in first-in, first-out order. async() appends under the
 * mutex and wakes the worker. syncFor() and drainFor() wait on a promise that a queued task sets.
 * shutdown() sets stopping_, so the worker finishes the queue and exits.
 */
#include "platform/SerialQueue.h"

#include "platform/ThreadName.h"

#include <future>
#include <memory>

namespace platform {

// worker_ is declared last, so label_, the mutex and the deque exist before run() starts.
SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), worker_([this] { run(); }) {}

SerialQueue::~SerialQueue() { shutdown(); }

bool SerialQueue::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
}

bool SerialQueue::syncFor(Task task, std::chrono::milliseconds limit) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    const bool queued = async([task = std::move(task), done] {
        task();
        done->set_value();
    });
    return queued && finished.wait_for(limit) == std::future_status::ready;
}

bool SerialQueue::drainFor(std::chrono::milliseconds limit) {
    // On the worker itself the no-op could not run while this call waits, so it fails at once.
    if (isCurrent()) return false;
    return syncFor([] {}, limit);
}

void SerialQueue::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable() && !isCurrent()) worker_.join();
}

void SerialQueue::run() {
    setCurrentThreadName(label_);
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;  // stopping and drained
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace platform
