#include "shairport-sync/SampleWidener.h"

#include <algorithm>

namespace bridge {
namespace {

// The 16 bits become the top half of the 32-bit sample: the same value at full scale.
void widenSamples(const char* in, size_t samples, char* out) {
    for (size_t i = 0; i < samples; ++i) {
        out[4 * i] = 0;
        out[4 * i + 1] = 0;
        out[4 * i + 2] = in[2 * i];
        out[4 * i + 3] = in[2 * i + 1];
    }
}

}  // namespace

std::string SampleWidener::widen(std::string_view input) {
    std::string output;
    if (!held_.empty()) {
        // Complete the frame begun in the last chunk first.
        const size_t missing = std::min(kInputFrameBytes - held_.size(), input.size());
        held_.append(input.substr(0, missing));
        input.remove_prefix(missing);
        if (held_.size() < kInputFrameBytes) return output;
    }
    const size_t whole = input.size() / kInputFrameBytes * kInputFrameBytes;
    const size_t heldFrame = held_.size();
    output.resize((heldFrame + whole) * 2);
    widenSamples(held_.data(), heldFrame / 2, output.data());
    widenSamples(input.data(), whole / 2, output.data() + heldFrame * 2);
    held_.assign(input.substr(whole));
    return output;
}

}  // namespace bridge
