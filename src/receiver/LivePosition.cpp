#include "receiver/LivePosition.h"

#include <algorithm>

namespace LivePosition {

double at(double reportedElapsed, std::int64_t bytesNow, std::int64_t bytesAtReport, std::optional<double> duration) {
    // After a restart the byte count begins again below the old anchor: never go back before the report.
    const double live = reportedElapsed + std::max(0.0, static_cast<double>(bytesNow - bytesAtReport) / double(StreamFormat::kBytesPerSecond));
    if (duration && *duration > 0) return std::min(*duration, live);
    return live;
}

std::int64_t anchorBytes(std::optional<std::int64_t> positionFrame, std::int64_t bytesNow) {
    return positionFrame ? *positionFrame * StreamFormat::kBytesPerFrame : bytesNow;
}

}  // namespace LivePosition
