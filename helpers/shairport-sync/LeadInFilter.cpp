#include "shairport-sync/LeadInFilter.h"

#include <cstring>
#include <utility>

namespace bridge {
namespace {

// A 32-bit sample widened from 16 bits: 0 or -1 (0xffff0000) in the lead-in's dither.
int32_t sampleAt(const std::string& frames, size_t at) {
    int32_t value = 0;
    std::memcpy(&value, frames.data() + at, 4);
    return value;
}

constexpr int32_t kMinusOne = -65536;

}  // namespace

void LeadInFilter::sessionBegins() {
    active_ = true;
    seen_ = 0;
    zeros_.clear();
}

std::string LeadInFilter::filter(std::string frames) {
    if (!active_)
        return frames;
    const size_t count = frames.size() / kFrameBytes;
    for (size_t frame = 0; frame < count; ++frame) {
        const size_t at = frame * kFrameBytes;
        const int32_t left = sampleAt(frames, at);
        const int32_t right = sampleAt(frames, at + 4);
        const bool dither = (left == 0 || left == kMinusOne) && (right == 0 || right == kMinusOne);
        if (!dither || seen_ >= kLongestLeadIn) {
            active_ = false;
            return std::exchange(zeros_, {}) + frames.substr(at);
        }
        ++seen_;
        if (left != 0 || right != 0) {
            zeros_.clear();  // dither goes on: the zeros were part of it
            continue;
        }
        zeros_.append(frames, at, kFrameBytes);
        if (static_cast<int64_t>(zeros_.size() / kFrameBytes) >= kSilentRun) {
            active_ = false;
            return std::exchange(zeros_, {}) + frames.substr(at + kFrameBytes);
        }
    }
    return {};
}

}  // namespace bridge
