#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

// The real receiver's log (its standard error) on its way to ours: passed on unchanged, and read for
// what the receiver tells nowhere else.
class ReceiverLog {
public:
    // The RTP time of the first packet the receiver kept after a flush or a session's start, from its
    // debug line (log verbosity 2 and up), when `line` is that line. It may be a packet after the
    // flush's RTP time, when the sender's next packet came before the receiver had handled the flush.
    static std::optional<uint32_t> firstKeptPacket(std::string_view line);

    // The whole lines that `bytes` complete; the rest waits for the next bytes.
    std::vector<std::string> take(std::string_view bytes);

private:
    std::string partial_;
};

}  // namespace bridge
