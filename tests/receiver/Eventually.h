#pragma once

#include <chrono>
#include <thread>

// Waits until `condition` holds, checking every 10 ms, at most `limit`; returns whether it holds. The
// limit is far beyond what a busy machine needs, so only a real fault runs into it.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
