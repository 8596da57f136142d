#pragma once

#include <cstdint>
#include <string>

// The first frame, at or after `from`, from which on the left channel of 32-bit stereo PCM carries a
// sine of `tone` Hz (to within 15 %) for at least fifty milliseconds; -1 when there is none. Found to
// within a few milliseconds by counting zero crossings.
int64_t toneStart(const std::string& pcm, double tone, int64_t from);
