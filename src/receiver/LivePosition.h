#pragma once

#include "receiver/audio/StreamFormat.h"

#include <cstdint>
#include <optional>

// The sender reports its playing position only now and then; between two reports the position moves
// with the audio that arrives (StreamFormat::kBytesPerSecond) and stands still while none does.
namespace LivePosition {

// The last reported position plus the audio received since, never past the track's duration. Before
// the report's frame has come (`bytesNow` below `bytesAtReport`) it is that much before the report, but
// never before `earliest` (see below).
double at(double reportedElapsed, std::int64_t bytesNow, std::int64_t bytesAtReport, std::optional<double> duration,
          double earliest);

// The position a report's position never goes back behind: where the receiver program names the frames
// of the track's start and of the report, the position the track had at its first frame, so that a
// report of a track that plays on (a new title, a cover), made about a second before its own frame,
// shows where the audio is; a new track's report waits at its own position until its audio begins.
// Without frames, the report's own position.
double earliest(double elapsed, std::optional<std::int64_t> trackFrame, std::optional<std::int64_t> positionFrame);

// Where in the audio stream a report's position holds: at the frame the receiver program names for it
// (`positionFrame`), also one still to come, so that the position waits for its audio (a new track is
// reported about a second before its first frame); else where the stream is now.
std::int64_t anchorBytes(std::optional<std::int64_t> positionFrame, std::int64_t bytesNow);

}  // namespace LivePosition
