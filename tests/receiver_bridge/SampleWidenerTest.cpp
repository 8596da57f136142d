/*
 * Tests SampleWidener, which turns little-endian 16-bit samples into 32-bit ones by moving each
 * into the upper half. The helpers pack 16-bit values and unpack 32-bit values. The second test
 * feeds the same input in odd-sized pieces to show that unfinished frames are held back and only
 * whole 8-byte output frames come out.
 */
#include "shairport-sync/SampleWidener.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Packs each value as two little-endian bytes. The shift works on the value promoted to int, and
// the mask keeps one byte, so −1 becomes ff ff.
std::string samples16(const std::vector<int16_t>& values) {
    std::string bytes(values.size() * 2, '\0');
    for (size_t i = 0; i < values.size(); ++i) {
        bytes[2 * i] = static_cast<char>(values[i] & 0xff);
        bytes[2 * i + 1] = static_cast<char>((values[i] >> 8) & 0xff);
    }
    return bytes;
}

// Reads little-endian 32-bit values; trailing bytes short of four are ignored.
std::vector<int32_t> samples32(const std::string& bytes) {
    std::vector<int32_t> values(bytes.size() / 4);
    for (size_t i = 0; i < values.size(); ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + 4 * i);
        values[i] = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                         uint32_t(b[3]) << 24);
    }
    return values;
}

}  // namespace

TEST(SampleWidenerTest, KeepsEverySampleValueAtFullScale) {
    bridge::SampleWidener widener;
    // Each value is multiplied by 65536: −32768 becomes INT32_MIN and −1 becomes −65536. No value
    // is rounded or clipped.
    const auto out = samples32(widener.widen(samples16({-32768, 32767, 0, -1, 1, 12345})));
    EXPECT_EQ(out, (std::vector<int32_t>{INT32_MIN, 32767 << 16, 0, -65536, 65536, 12345 << 16}));
}

TEST(SampleWidenerTest, HoldsBackUnfinishedFramesUntilTheyAreComplete) {
    const std::string input = samples16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // The 20 input bytes make five output frames. Pieces of 1, 3, 5 and 7 bytes split samples and
    // frames at every possible point; after the first 3-byte piece no whole frame exists yet.
    for (size_t piece : {1u, 3u, 5u, 7u}) {
        bridge::SampleWidener widener;
        std::string output;
        for (size_t at = 0; at < input.size(); at += piece) {
            const std::string chunk = widener.widen(std::string_view(input).substr(at, piece));
            EXPECT_EQ(chunk.size() % 8, 0u) << "only whole frames come out";
            output += chunk;
        }
        EXPECT_EQ(samples32(output), (std::vector<int32_t>{1 << 16, 2 << 16, 3 << 16, 4 << 16, 5 << 16, 6 << 16,
                                                           7 << 16, 8 << 16, 9 << 16, 10 << 16}))
            << "pieces of " << piece;
        // Once all 20 bytes are in, nothing is left waiting.
        EXPECT_EQ(widener.heldBytes(), 0u);
    }
}
