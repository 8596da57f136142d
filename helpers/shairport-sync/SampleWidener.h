#pragma once

#include "receiver/audio/StreamFormat.h"

#include <string>
#include <string_view>

namespace bridge {

// Turns the real receiver's audio (interleaved stereo, signed 16-bit little-endian) into the
// application's StreamFormat (the same frames as signed 32-bit little-endian). Reads may end inside a frame: the
// bytes of an unfinished frame are kept and completed by the next chunk, so only whole frames come out.
class SampleWidener {
public:
    static constexpr int kChannels = StreamFormat::kChannels;
    static constexpr int kInputFrameBytes = kChannels * 2;
    static constexpr int kOutputFrameBytes = StreamFormat::kBytesPerFrame;

    // The whole frames that `input` completes, widened.
    std::string widen(std::string_view input);

    // Bytes of an unfinished frame held back (0 to 3).
    size_t heldBytes() const { return held_.size(); }

private:
    std::string held_;
};

}  // namespace bridge
