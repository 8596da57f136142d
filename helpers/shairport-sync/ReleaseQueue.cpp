#include "shairport-sync/ReleaseQueue.h"

namespace bridge {

void ReleaseQueue::push(OutgoingItem item, int64_t arrivalPosition, Clock::time_point arrival) {
    waiting_.push_back({std::move(item), arrivalPosition + kReleaseDelayFrames, arrival + kLongestWait});
}

std::string ReleaseQueue::takeDue(int64_t applicationPosition, Clock::time_point now) {
    std::string bytes;
    // Items arrive in order and wait the same time, so the due ones are always at the front.
    while (!waiting_.empty() &&
           (waiting_.front().releasePosition <= applicationPosition || waiting_.front().deadline <= now)) {
        if (bytes.empty())
            bytes = waiting_.front().item.release();  // a cover's megabytes are not copied again
        else
            bytes += waiting_.front().item.release();
        waiting_.pop_front();
    }
    return bytes;
}

std::optional<ReleaseQueue::Clock::time_point> ReleaseQueue::nextDeadline() const {
    if (waiting_.empty()) return std::nullopt;
    return waiting_.front().deadline;
}

}  // namespace bridge
