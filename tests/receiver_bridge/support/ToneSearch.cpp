/*
 * Finds where a tone starts in 32-bit stereo PCM by counting zero crossings of the left channel in
 * 10 ms windows. A start is accepted when five windows in a row each show the tone's frequency to
 * within 15 %.
 */
#include "ToneSearch.h"

#include <cmath>
#include <cstring>

int64_t toneStart(const std::string& pcm, double tone, int64_t from) {
    constexpr int64_t kFrameBytes = 8;
    constexpr int64_t kWindow = 441;  // ten milliseconds
    const auto sample = [&](int64_t frame) {
        int32_t value = 0;
        // The left sample is the first four bytes of each frame, read in host byte order. memcpy
        // avoids a misaligned read.
        std::memcpy(&value, pcm.data() + frame * kFrameBytes, 4);
        return value;
    };
    const int64_t frames = static_cast<int64_t>(pcm.size()) / kFrameBytes;
    // The start moves a quarter window (110 frames) at a time. Half the crossings per 10 ms, times
    // 100, gives hertz: a 440 Hz tone crosses zero about 8.8 times in a window, and 8.8 / 2 × 100
    // = 440.
    for (int64_t start = std::max<int64_t>(from, 0); start + 5 * kWindow < frames; start += kWindow / 4) {
        bool matches = true;
        for (int64_t w = 0; w < 5 && matches; ++w) {
            int crossings = 0;
            for (int64_t f = start + w * kWindow + 1; f < start + (w + 1) * kWindow; ++f)
                crossings += (sample(f - 1) < 0) != (sample(f) < 0);
            matches = std::abs(crossings / 2.0 * 100 - tone) < 0.15 * tone;
        }
        if (matches)
            return start;
    }
    return -1;
}
