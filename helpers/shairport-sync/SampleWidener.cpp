#include "shairport-sync/SampleWidener.h"

#include <cstdint>

namespace bridge {

std::string SampleWidener::widen(std::string_view input) {
    std::string source = std::move(held_);
    source.append(input);
    const size_t whole = source.size() / kInputFrameBytes * kInputFrameBytes;
    held_.assign(source, whole, std::string::npos);

    std::string output(whole * 2, '\0');
    for (size_t in = 0, out = 0; in < whole; in += 2, out += 4) {
        // The 16 bits become the top half of the 32-bit sample: the same value at full scale.
        output[out] = 0;
        output[out + 1] = 0;
        output[out + 2] = source[in];
        output[out + 3] = source[in + 1];
    }
    return output;
}

}  // namespace bridge
