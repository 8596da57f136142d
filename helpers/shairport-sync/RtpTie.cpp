#include "shairport-sync/RtpTie.h"

namespace bridge {

void RtpTie::flushed(uint32_t rtp, bool sessionStart, int64_t passedFrames) {
    pending_ = rtp;
    pendingSessionStart_ = sessionStart;
    // Until the audio tells, as measured: no frame is passed on before the flush's first kept frame.
    anchor_ = Anchor{passedFrames - (sessionStart ? LeadInFilter::kMutedFrames : 0), rtp};
    if (sessionStart)
        sessionFrame_ = passedFrames;  // nothing is passed on before the session's audio begins
}

void RtpTie::audioBegins(int64_t frame, LeadInFilter::Start start, int64_t zerosBefore) {
    if (!pending_) {
        // Audio again after a quiet spell without a flush (a sender or this program that stalled): the
        // receiver kept its clock, so the tie holds as it was.
    } else if (start == LeadInFilter::Start::unknown) {
        anchor_.reset();  // a lead-in cut off by its limit, or sound at once after a flush
    } else if (start == LeadInFilter::Start::mutedZeros) {
        anchor_ = Anchor{frame, *pending_};
    } else {
        anchor_ = Anchor{frame + zerosBefore - LeadInFilter::kMutedFrames, *pending_};
    }
    if (pendingSessionStart_)
        sessionFrame_ = frame;
    pending_.reset();
    pendingSessionStart_ = false;
}

std::optional<int64_t> RtpTie::streamFrame(uint32_t rtp) const {
    if (!anchor_)
        return std::nullopt;
    return anchor_->frame + static_cast<int32_t>(rtp - anchor_->rtp) + streamOffset_;
}

std::optional<int64_t> RtpTie::sessionFrame() const {
    if (!sessionFrame_)
        return std::nullopt;
    return *sessionFrame_ + streamOffset_;
}

}  // namespace bridge
