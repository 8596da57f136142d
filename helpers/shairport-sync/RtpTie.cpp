#include "shairport-sync/RtpTie.h"

#include <utility>

namespace bridge {

void RtpTie::flushed(uint32_t rtp, bool sessionStart, int64_t passedFrames) {
    pending_ = rtp;
    pendingSessionStart_ = sessionStart;
    // Until the audio tells, as measured: no frame is passed on before the flush's first kept frame.
    anchor_ = Anchor{passedFrames - (sessionStart ? LeadInFilter::kMutedFrames : 0), rtp};
    if (!sessionStart)
        return;
    sessionFrame_ = passedFrames;  // nothing is passed on before the session's audio begins
    awaitingSession_ = false;
    if (const auto begin = std::exchange(early_, std::nullopt))
        audioBegins(begin->frame, begin->start, begin->zerosBefore);
}

void RtpTie::sessionEnded() {
    // The last session's reports still on their way keep its tie.
    awaitingSession_ = true;
    pending_.reset();
    pendingSessionStart_ = false;
    early_.reset();
}

void RtpTie::audioBegins(int64_t frame, LeadInFilter::Start start, int64_t zerosBefore) {
    if (!pending_ && awaitingSession_) {
        early_ = Begin{frame, start, zerosBefore};
        return;
    }
    if (!pending_) {
        // Audio again after a quiet spell without a flush (a sender or this program that stalled): the
        // receiver kept its clock, so the tie holds as it was.
    } else if (start == LeadInFilter::Start::unknown) {
        anchor_.reset();  // a lead-in cut off by its limit, or sound at once after a flush
    } else if (start == LeadInFilter::Start::mutedZeros && !pendingSessionStart_) {
        anchor_ = Anchor{frame, *pending_};
    } else if (start == LeadInFilter::Start::mutedZeros) {
        // At a session's start the muted packets came as dither and went with it: these zeros are the
        // sender's own, from its first frame after them. The dither's last frames may happen to be
        // zeros as well, so the tie goes a few frames later: late by at most that, never early.
        anchor_ = Anchor{frame + kDitherZeros - LeadInFilter::kMutedFrames, *pending_};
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
