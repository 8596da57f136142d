#pragma once

#include <QTest>

#include <chrono>
#include <functional>
#include <thread>

// Waits in tests are generous: a busy machine is slow, never wrong, so only a real fault runs into the
// limit. Nothing here measures time.

// Waits until `condition` holds, checking every 10 ms, at most `limit`; returns whether it holds.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

template <typename Condition>
bool waitUntil(Condition condition, int milliseconds) {
    return waitUntil(std::move(condition), std::chrono::milliseconds(milliseconds));
}

// The same while this thread's Qt events run, for work that reaches the main thread by a queued call.
inline bool waitUntilWithEvents(const std::function<bool()>& condition,
                                std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return QTest::qWaitFor(condition, static_cast<int>(limit.count()));
}
