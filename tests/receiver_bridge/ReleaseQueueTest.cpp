/*
 * Tests ReleaseQueue. Each pushed item carries the pipe frame it follows and the time it was
 * pushed. takeDue returns an item once the frame read so far reaches that frame plus
 * kReleaseDelayFrames, or once kLongestWait has passed since the push. It returns "" when nothing
 * is due.
 */
#include "shairport-sync/ReleaseQueue.h"

#include <gtest/gtest.h>

using bridge::OutgoingItem;
using bridge::ReleaseQueue;
using namespace std::chrono_literals;

TEST(ReleaseQueueTest, ReleasesAnItemOnceTheAudioBeforeItWasRead) {
    ReleaseQueue queue;
    const auto t0 = ReleaseQueue::Clock::now();
    queue.push(OutgoingItem("a"), 1000, t0);
    queue.push(OutgoingItem("b"), 5000, t0 + 100ms);
    // One frame short of the delay keeps "a" back. The time given, one second after the push, is
    // within the longest wait.
    EXPECT_EQ(queue.takeDue(1000 + ReleaseQueue::kReleaseDelayFrames - 1, t0 + 1s), "");
    EXPECT_EQ(queue.takeDue(1000 + ReleaseQueue::kReleaseDelayFrames, t0 + 1s), "a");
    EXPECT_EQ(queue.takeDue(5000 + ReleaseQueue::kReleaseDelayFrames, t0 + 1s), "b");
    EXPECT_TRUE(queue.empty());
}

TEST(ReleaseQueueTest, AnItemWaitsForAStalledReaderAtMostTwoSeconds) {
    ReleaseQueue queue;
    const auto t0 = ReleaseQueue::Clock::now();
    queue.push(OutgoingItem("pend"), 5000, t0);
    queue.push(OutgoingItem("disc"), 5000, t0 + 10ms);
    EXPECT_EQ(queue.nextDeadline(), t0 + ReleaseQueue::kLongestWait);
    // Frame 0 never reaches 5000, so only the wait can release these items. At 1999 ms nothing is
    // due, at 2000 ms "pend" is due, and "disc", pushed 10 ms later, is due at 2010 ms.
    EXPECT_EQ(queue.takeDue(0, t0 + 1999ms), "");
    EXPECT_EQ(queue.takeDue(0, t0 + 2000ms), "pend");
    EXPECT_EQ(queue.takeDue(0, t0 + 2010ms), "disc");
    // With the queue empty there is no deadline.
    EXPECT_FALSE(queue.nextDeadline());
}
