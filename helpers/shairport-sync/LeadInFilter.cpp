#include "shairport-sync/LeadInFilter.h"

#include <algorithm>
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
constexpr size_t kMutedBytes = LeadInFilter::kMutedFrames * LeadInFilter::kFrameBytes;

bool zeroFrame(const std::string& frames, size_t at) {
    return sampleAt(frames, at) == 0 && sampleAt(frames, at + 4) == 0;
}

// Whole frames of exact zeros at the end of `frames`, in bytes.
size_t trailingZeros(const std::string& frames) {
    size_t at = frames.size();
    while (at >= LeadInFilter::kFrameBytes && zeroFrame(frames, at - LeadInFilter::kFrameBytes))
        at -= LeadInFilter::kFrameBytes;
    return frames.size() - at;
}

}  // namespace

void LeadInFilter::sessionBegins() {
    mode_ = Mode::leadIn;
    seen_ = 0;
    zeros_.clear();
    afterFill_ = false;
    fillTail_.clear();
}

void LeadInFilter::flushed() {
    if (mode_ == Mode::leadIn) return;  // a session's start flushes too, before its lead-in
    mode_ = Mode::fill;
    fillSeen_ = !zeros_.empty();
    zeros_.clear();  // the fill's first frames, read before the flush was known
}

void LeadInFilter::audioAfterQuiet() {
    if (mode_ == Mode::fill && !fillSeen_) return;  // a pause: the fill comes when the sender goes on
    const bool afterFill = mode_ == Mode::fill;
    std::string tail = afterFill ? std::exchange(zeros_, {}) : std::string();
    sessionBegins();
    afterFill_ = afterFill;
    fillTail_ = std::move(tail);
}

std::string LeadInFilter::takeHeld() { return mode_ == Mode::audio ? std::exchange(zeros_, {}) : std::string(); }

bool LeadInFilter::takeStart(Start& start, int64_t& zerosBefore) {
    if (!started_) return false;
    started_ = false;
    start = start_;
    zerosBefore = zerosBefore_;
    return true;
}

void LeadInFilter::begin(Start start, int64_t zerosBefore) {
    mode_ = Mode::audio;
    started_ = true;
    start_ = start;
    zerosBefore_ = zerosBefore;
}

std::string LeadInFilter::filter(std::string frames) {
    if (mode_ == Mode::leadIn) return filterLeadIn(frames);
    if (mode_ == Mode::fill) return filterFill(frames);
    // Zeros held back from the last chunk go first; this chunk's own trailing zeros wait.
    std::string out = zeros_.empty() ? std::move(frames) : std::exchange(zeros_, {}) + frames;
    const size_t held = trailingZeros(out);
    zeros_.assign(out, out.size() - held);
    out.resize(out.size() - held);
    return out;
}

std::string LeadInFilter::filterFill(const std::string& frames) {
    const size_t count = frames.size() / kFrameBytes;
    size_t frame = 0;
    while (frame < count && zeroFrame(frames, frame * kFrameBytes)) ++frame;
    const size_t zeroBytes = frame * kFrameBytes;
    fillSeen_ = fillSeen_ || frame > 0;
    // The last zeros so far may be the muted packets, should no quiet spell be seen before them.
    if (zeroBytes >= kMutedBytes) {
        zeros_.assign(frames, zeroBytes - kMutedBytes, kMutedBytes);
    } else {
        zeros_.append(frames, 0, zeroBytes);
        if (zeros_.size() > kMutedBytes) zeros_.erase(0, zeros_.size() - kMutedBytes);
    }
    if (frame == count) return {};
    // Sound came without a quiet spell after the fill (this program read late): the muted packets are
    // the zeros just before it, as far as there were enough of them.
    std::string muted = std::exchange(zeros_, {});
    if (muted.size() < kMutedBytes) {
        begin(Start::unknown);
        return filter(frames.substr(zeroBytes));
    }
    begin(Start::mutedZeros);
    return muted + filter(frames.substr(zeroBytes));
}

std::string LeadInFilter::filterLeadIn(const std::string& frames) {
    const size_t count = frames.size() / kFrameBytes;
    for (size_t frame = 0; frame < count; ++frame) {
        const size_t at = frame * kFrameBytes;
        const int32_t left = sampleAt(frames, at);
        const int32_t right = sampleAt(frames, at + 4);
        const bool dither = (left == 0 || left == kMinusOne) && (right == 0 || right == kMinusOne);
        if (!dither || seen_ >= kLongestLeadIn) {
            std::string zeros = std::exchange(zeros_, {});
            if (afterFill_ && !dither && zeros.size() < kMutedBytes) {
                // Fewer zeros than the muted packets before the sound: this program, held up, read the
                // first of them with the fill before it saw the quiet spell. They come back.
                const size_t missing = std::min(kMutedBytes - zeros.size(), fillTail_.size());
                zeros.insert(0, fillTail_, fillTail_.size() - missing, missing);
            }
            fillTail_.clear();
            begin(!dither ? Start::sound : Start::unknown, static_cast<int64_t>(zeros.size() / kFrameBytes));
            return zeros + filter(frames.substr(at));
        }
        ++seen_;
        if (left != 0 || right != 0) {
            zeros_.clear();  // dither goes on: the zeros were part of it
            continue;
        }
        zeros_.append(frames, at, kFrameBytes);
        // After a fill the zeros are the muted packets, all of them unless the sound comes sooner.
        if (static_cast<int64_t>(zeros_.size() / kFrameBytes) >= (afterFill_ ? kMutedFrames : kSilentRun)) {
            fillTail_.clear();
            const std::string zeros = std::exchange(zeros_, {});
            begin(Start::mutedZeros);
            return zeros + filter(frames.substr(at + kFrameBytes));
        }
    }
    return {};
}

}  // namespace bridge
