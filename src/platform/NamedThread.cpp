/*
 * Runs a function on a pthread with a given name and stack size, sharing a State block between the
 * owner and the thread. The thread marks State done under its lock and signals a condition
 * variable; waitFor() waits on that and join() waits without a limit, and both join the pthread
 * and release the state so start() may be called again.
 */
#include "platform/NamedThread.h"

#include "platform/ThreadName.h"

#include <condition_variable>
#include <mutex>
#include <pthread.h>

namespace platform {

struct NamedThread::State {
    std::string name;
    std::function<void()> body;
    pthread_t thread{};
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
};

void* NamedThread::threadMain(void* argument) {
    // The thread holds its own reference, so its state outlives a NamedThread that was destroyed early.
    auto* held = static_cast<std::shared_ptr<State>*>(argument);
    // Takes over the heap-allocated shared pointer that start() handed over, and frees that
    // holder.
    std::shared_ptr<State> state = std::move(*held);
    delete held;
    setCurrentThreadName(state->name);
    state->body();
    // The body is cleared before done is signalled, so whatever it captured is released on this
    // thread before a waiter can return.
    state->body = nullptr;
    {
        std::lock_guard guard(state->lock);
        state->done = true;
    }
    state->finished.notify_all();
    return nullptr;
}

NamedThread::~NamedThread() { join(); }

bool NamedThread::start(const std::string& name, std::size_t stackBytes, std::function<void()> body) {
    if (state_) return false;
    auto state = std::make_shared<State>();
    state->name = name;
    state->body = std::move(body);

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0;
    if (started) {
        // The thread deletes this holder; when creation fails nobody else will, so it is deleted
        // here.
        auto* handOver = new std::shared_ptr<State>(state);
        started = pthread_create(&state->thread, &attributes, &threadMain, handOver) == 0;
        if (!started) delete handOver;
    }
    pthread_attr_destroy(&attributes);
    // state_ is set only on success, so a failed start() leaves isHeld() false and start() may be
    // tried again.
    if (started) state_ = std::move(state);
    return started;
}

bool NamedThread::isRunning() const {
    if (!state_) return false;
    std::lock_guard guard(state_->lock);
    return !state_->done;
}

bool NamedThread::waitFor(std::chrono::milliseconds limit) {
    if (!state_) return true;
    {
        std::unique_lock guard(state_->lock);
        if (!state_->finished.wait_for(guard, limit, [&] { return state_->done; })) return false;
    }
    // done is already set, so this join returns almost at once.
    pthread_join(state_->thread, nullptr);
    state_.reset();
    return true;
}

void NamedThread::join() {
    if (!state_) return;
    pthread_join(state_->thread, nullptr);
    state_.reset();
}

}  // namespace platform
