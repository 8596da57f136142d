#pragma once

#include "receiver/audio/StreamFormat.h"

#include <cstdint>
#include <optional>

// The sender reports its playing position only now and then; between two reports the position moves
// with the audio that arrives (StreamFormat::kBytesPerSecond) and stands still while none does.
namespace LivePosition {

// The last reported position plus the audio received since, never past the track's duration.
double at(double reportedElapsed, std::int64_t bytesNow, std::int64_t bytesAtReport,
          std::optional<double> duration);

// Where in the audio stream a report's position holds: at the frame the receiver program names for it
// (`positionFrame`), also one still to come, so that the position waits for its audio (a new track is
// reported about a second before its first frame); else where the stream is now.
std::int64_t anchorBytes(std::optional<std::int64_t> positionFrame, std::int64_t bytesNow);

}  // namespace LivePosition
