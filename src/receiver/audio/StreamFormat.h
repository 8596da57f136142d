#pragma once

#include <cstdint>

// The recorded audio, from the receiver program's audio pipe to the segment files the encoder reads:
// interleaved stereo, signed 32-bit little-endian samples, 44,100 frames a second. Plain constants
// with no Qt, so the receiver program shares them.
namespace StreamFormat {

inline constexpr int kSampleRate = 44'100;
inline constexpr int kChannels = 2;
inline constexpr int kBytesPerSample = 4;
inline constexpr int kBytesPerFrame = kChannels * kBytesPerSample;
inline constexpr std::int64_t kBytesPerSecond = std::int64_t{kSampleRate} * kBytesPerFrame;  // 352,800

}  // namespace StreamFormat
