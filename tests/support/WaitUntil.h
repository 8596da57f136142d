#pragma once

#include <QTest>

#include <chrono>
#include <utility>

// The one wait of the tests. A busy machine is slow, never wrong: the limit is far beyond what it needs,
// so only a real fault runs into it, and nothing here measures time. A test waits for the condition a
// pause would stand for (a window shown, a row drawn, a file written); where "nothing happens" is the
// point, it expects the wait for that thing to run out, so load can only hide a fault, never invent one.

// Waits until `condition` holds, running this thread's Qt events meanwhile (queued calls, deferred
// deletes, frames); returns whether it holds.
template <typename Condition>
bool waitUntil(Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return QTest::qWaitFor(std::forward<Condition>(condition), static_cast<int>(limit.count()));
}

template <typename Condition>
bool waitUntil(Condition&& condition, int milliseconds) {
    return waitUntil(std::forward<Condition>(condition), std::chrono::milliseconds(milliseconds));
}
