/*
 * Splits the real receiver's log bytes into lines, keeping an unfinished line between calls, and
 * picks out the RTP frame from the receiver's first-packet debug line.
 */
#include "shairport-sync/ReceiverLog.h"

#include <charconv>
#include <utility>

namespace bridge {
namespace {

constexpr std::string_view kFirstPacket = "first_packet_time set for frame ";
constexpr size_t kLongestLine = 64 * 1024;  // a line without an end is passed on in pieces

}  // namespace

std::optional<uint32_t> ReceiverLog::firstKeptPacket(std::string_view line) {
    const size_t at = line.find(kFirstPacket);
    if (at == std::string_view::npos) return std::nullopt;
    const char* from = line.data() + at + kFirstPacket.size();
    uint32_t rtp = 0;
    const auto [next, ec] = std::from_chars(from, line.data() + line.size(), rtp);
    // from_chars fails when no digits follow the marker or when the number does not fit in 32
    // bits; text after the digits is ignored, so "...frame 12345." gives 12345.
    if (ec != std::errc() || next == from) return std::nullopt;
    return rtp;
}

std::vector<std::string> ReceiverLog::take(std::string_view bytes) {
    std::vector<std::string> lines;
    partial_.append(bytes);
    size_t begin = 0;
    // Each newline ends a line and is dropped, so a kept "ab" followed by "c\nd" gives "abc" and
    // keeps "d".
    for (size_t end; (end = partial_.find('\n', begin)) != std::string::npos; begin = end + 1)
        lines.emplace_back(partial_, begin, end - begin);
    partial_.erase(0, begin);
    // An unfinished line longer than 64 KiB is passed on whole, and the buffer starts empty again.
    if (partial_.size() > kLongestLine) lines.push_back(std::exchange(partial_, {}));
    return lines;
}

}  // namespace bridge
