/*
 * Tests platform::NamedThread. start gives the body a thread with a shortened name and a set stack
 * size, and it refuses a second start while a thread is held. A waitFor that runs out leaves the
 * thread held for a later join, after which start works again.
 */
#include "platform/NamedThread.h"

#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <thread>

using namespace std::chrono_literals;
using platform::NamedThread;

TEST(NamedThread, RunsTheBodyWithItsNameAndStackSize) {
    NamedThread thread;
    std::string name;
    std::size_t stack = 0;
    // The long name comes back inside the thread as "metadata", its part after the last dot.
    ASSERT_TRUE(thread.start("tundra-music.metadata", 1 << 20, [&] {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
    }));
    EXPECT_TRUE(thread.waitFor(60s));
    // Once waitFor succeeds, no thread is held.
    EXPECT_FALSE(thread.isHeld());
    EXPECT_EQ(name, "metadata");
    EXPECT_EQ(stack, std::size_t{1} << 20);
}

TEST(NamedThread, AWaitThatRunsOutKeepsTheThreadForALaterJoin) {
    NamedThread thread;
    std::atomic<bool> release{false};
    ASSERT_TRUE(thread.start("slow", 1 << 20, [&] {
        waitUntil([&] { return release.load(); });
    }));
    EXPECT_FALSE(thread.waitFor(50ms));  // the thread is held whatever the load
    EXPECT_TRUE(thread.isRunning());
    EXPECT_FALSE(thread.start("second", 1 << 20, [] {}));  // one thread at a time
    release = true;
    thread.join();
    EXPECT_FALSE(thread.isHeld());
    // After join, the same object starts a new thread.
    EXPECT_TRUE(thread.start("again", 1 << 20, [] {}));
}
