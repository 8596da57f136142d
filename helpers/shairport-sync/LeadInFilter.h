#pragma once

#include "receiver/StreamFormat.h"

#include <cstdint>
#include <string>

namespace bridge {

// Leaves out the near-silence that the real receiver writes at the start of each session before the
// sender's audio: its lead-in (about a second; 41,379 to 43,836 frames measured, 97,073 once) and the
// sender's first packets, which it mutes (3,168 frames). Both are a dither of the values 0 and -1 in
// every sample, which sent audio never is for long: sent silence is exact zeros. So the lead-in ends
// at the first frame with another value or at the first run of kSilentRun all-zero frames, and
// at the latest after kLongestLeadIn frames.
class LeadInFilter {
public:
    static constexpr int kFrameBytes = StreamFormat::kBytesPerFrame;
    static constexpr int64_t kSilentRun = 32;
    static constexpr int64_t kLongestLeadIn = 3 * StreamFormat::kSampleRate;

    // The next audio begins a session.
    void sessionBegins();

    // The part of `frames` (whole 32-bit stereo frames, in order) that is the sender's audio. Zeros
    // at the end of a lead-in are held back until it is clear whether they belong to it.
    std::string filter(std::string frames);

    bool inLeadIn() const { return active_; }

private:
    bool active_ = false;
    int64_t seen_ = 0;     // frames of this lead-in so far
    std::string zeros_;    // all-zero frames at its end, held back: they may be the sender's own silence
};

}  // namespace bridge
