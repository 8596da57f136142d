/*
 * Pure arithmetic that turns a sender's report, the audio bytes received since and the frames it
 * names into a live track position.
 */
#include "receiver/LivePosition.h"

#include <algorithm>

namespace LivePosition {

double at(double reportedElapsed, std::int64_t bytesNow, std::int64_t bytesAtReport, std::optional<double> duration,
          double earliest) {
    // Negative while the report's frame has not yet arrived; half a second's worth of bytes past
    // the anchor gives 0.5.
    const double since = static_cast<double>(bytesNow - bytesAtReport) / double(StreamFormat::kBytesPerSecond);
    // Reported 10, earliest 9, since -2: max(9, 8) gives 9. If earliest is above the report, min
    // caps the floor at 10.
    const double live = std::max(std::min(earliest, reportedElapsed), reportedElapsed + since);
    if (duration && *duration > 0) return std::min(*duration, live);
    return live;
}

double earliest(double elapsed, std::optional<std::int64_t> trackFrame, std::optional<std::int64_t> positionFrame) {
    if (!trackFrame || !positionFrame) return elapsed;
    // Example: elapsed 5 and a report frame two seconds of samples after the track frame gives 3.
    return std::max(0.0, elapsed - double(*positionFrame - *trackFrame) / StreamFormat::kSampleRate);
}

std::int64_t anchorBytes(std::optional<std::int64_t> positionFrame, std::int64_t bytesNow) {
    return positionFrame ? *positionFrame * StreamFormat::kBytesPerFrame : bytesNow;
}

}  // namespace LivePosition
