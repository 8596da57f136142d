/*
 * Tests SerialQueue's order, its timed syncFor and its shutdown, as well as shortThreadName's
 * cutting of names. It also tests platform::onMainThread, which runs a task on the main thread
 * only if the QPointer owner still exists when the task comes up.
 */
#include "platform/MainThread.h"
#include "platform/SerialQueue.h"
#include "platform/ThreadName.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;
using platform::SerialQueue;

TEST(SerialQueue, RunsTasksInOrderOnOneThread) {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    SerialQueue queue("com.morvat.tundramusic.test");
    for (int i = 0; i < 200; ++i)
        queue.async([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    ASSERT_TRUE(queue.drainFor(60s));
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    // Tasks run off the caller's thread, and all 200 on the same thread.
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    EXPECT_EQ(std::count(threads.begin(), threads.end(), threads.front()), 200);
}

TEST(SerialQueue, SyncForGivesUpAfterItsLimitAndTheTaskStillRuns) {
    SerialQueue queue("slow");
    std::atomic<bool> release{false}, ran{false};
    queue.async([&] { waitUntil([&] { return release.load(); }); });
    EXPECT_FALSE(queue.syncFor([&] { ran = true; }, 50ms));  // the queue is held whatever the load
    release = true;
    EXPECT_TRUE(queue.drainFor(60s));
    // The task that syncFor gave up on still ran once the queue was released.
    EXPECT_TRUE(ran);
}

TEST(SerialQueue, ShutdownRunsEverythingAlreadyQueuedAndDropsLaterTasks) {
    std::atomic<int> count{0};
    {
        SerialQueue queue("drain");
        // The queue is held until its shutdown has begun (it takes no more tasks), so the 50 are still
        // queued when it comes.
        std::atomic<bool> release{false};
        queue.async([&] { waitUntil([&] { return release.load(); }); });
        for (int i = 0; i < 50; ++i) queue.async([&] { ++count; });
        std::thread releaser([&] {
            // async returns false once shutdown has begun, so the releaser polls with empty tasks
            // until one is refused, and only then releases the held task.
            waitUntil([&] { return !queue.async([] {}); });
            release = true;
        });
        queue.shutdown();
        releaser.join();
        // shutdown has returned with all 50 earlier tasks run.
        EXPECT_EQ(count, 50);
        EXPECT_FALSE(queue.async([&] { ++count; }));
        EXPECT_FALSE(queue.syncFor([&] { ++count; }, std::chrono::hours(1)));  // answers at once
    }
    EXPECT_EQ(count, 50);
}

// From these cases, a dotted name keeps its part after the last dot, and a longer name is cut to
// 15 bytes at a character boundary. For example, eight 3-byte characters (24 bytes) become five
// (15 bytes).
TEST(ThreadName, CutsToFifteenBytesKeepingTheRole) {
    struct Case { std::string in, out; };
    const std::vector<Case> cases{
        {"tundra-music", "tundra-music"},
        {"com.morvat.tundramusic.receiver", "receiver"},
        {"com.morvat.tundramusic.audio-monitor", "audio-monitor"},
        {"tundra-music.metadata", "metadata"},
        {"com.morvat.tundramusic.applemusic", "applemusic"},
        {"a-very-long-name-without-dots", "a-very-long-nam"},
        {"x.录音录音录音录音", "录音录音录"},  // 3 bytes each: never half a character
    };
    for (const auto& c : cases) EXPECT_EQ(platform::shortThreadName(c.in), c.out) << c.in;
}

TEST(MainThread, HandOffRunsOnTheMainThreadOnlyWhileTheOwnerLives) {
    auto* alive = new QObject;
    auto* gone = new QObject;
    // The QPointer copies go to the worker and become null when their objects are deleted.
    QPointer<QObject> aliveRef(alive), goneRef(gone);
    std::atomic<int> ranAlive{0}, ranGone{0};
    std::thread::id ranOn;
    std::thread worker([&] {
        platform::onMainThread(aliveRef, [&] {
            ++ranAlive;
            ranOn = std::this_thread::get_id();
        });
        // goneRef still points to a live object when this task is queued; the object is deleted
        // before the main thread runs its events.
        platform::onMainThread(goneRef, [&] { ++ranGone; });
    });
    worker.join();
    delete gone;
    // QTRY_COMPARE runs the event loop until the queued hand-off has run.
    QTRY_COMPARE(ranAlive.load(), 1);
    // One more pass of the event loop gives the task for the deleted owner its chance to run, so
    // the zero count below means it was dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(ranGone, 0);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    delete alive;
}
