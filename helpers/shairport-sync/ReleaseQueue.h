#pragma once

#include "receiver/audio/StreamFormat.h"
#include "shairport-sync/NowPlayingSynthesizer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace bridge {

// Holds the metadata back so that it reaches the application in step with the audio it belongs to.
//
// Debian's shairport-sync 3.3.8 writes an item when the sender announces it and the audio of that
// moment about one second of audio later (it plays 2.0 s behind the sender and its pipe backend
// writes 1.0 s ahead of play; measured on loopback: 0.965 to 1.003 s, 0.994 s median, in running
// sessions and at their start alike). The application cuts a track one second of audio after it sees
// the change, which is that lead already. So an item is due once the application has read the audio
// that came before it; were it passed on earlier, the application could count audio of the old track
// after a session's end. While no audio is read (a stalled reader) an item waits at most kLongestWait.
class ReleaseQueue {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int64_t kMeasuredLeadFrames = 43836;                             // 0.994 s
    static constexpr int64_t kApplicationCutDelayFrames = StreamFormat::kSampleRate;  // 1 s
    static constexpr int64_t kReleaseDelayFrames =
        std::max<int64_t>(0, kMeasuredLeadFrames - kApplicationCutDelayFrames);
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
