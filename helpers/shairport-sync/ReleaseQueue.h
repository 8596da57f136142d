#pragma once

#include "receiver/StreamFormat.h"
#include "shairport-sync/NowPlayingSynthesizer.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace bridge {

// Holds the metadata back so that it reaches the application in step with the audio it belongs to.
//
// shairport-sync writes an item when the sender announces it, about its latency (2.0 s) before the
// audio of that moment leaves the receiver; the application cuts a track one second of audio after it
// sees the change. So an item that arrived at receiver position P is released once the application
// has read audio up to P + latency - 1 s, a little early so that the cut lands on the change rather
// than after it. While no audio flows (a pause, the end of a session) an item waits at most the
// latency.
class ReleaseQueue {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int64_t kReceiverLatencyFrames = 88200;
    static constexpr int64_t kApplicationCutDelayFrames = StreamFormat::kSampleRate;
    static constexpr int64_t kCutLeadFrames = 2205;
    static constexpr int64_t kReleaseDelayFrames =
        kReceiverLatencyFrames - kApplicationCutDelayFrames - kCutLeadFrames;
    static constexpr std::chrono::milliseconds kLongestWait{2000};

    void push(OutgoingItem item, int64_t arrivalPosition, Clock::time_point arrival);

    // The bytes of every item that is due, in arrival order, once the application has read
    // `applicationPosition` frames at `now`.
    std::string takeDue(int64_t applicationPosition, Clock::time_point now);

    // When the first waiting item is due at the latest.
    std::optional<Clock::time_point> nextDeadline() const;
    bool empty() const { return waiting_.empty(); }

private:
    struct Waiting {
        OutgoingItem item;
        int64_t releasePosition;
        Clock::time_point deadline;
    };
    std::deque<Waiting> waiting_;
};

}  // namespace bridge
