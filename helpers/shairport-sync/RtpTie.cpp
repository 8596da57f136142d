#include "shairport-sync/RtpTie.h"

#include <utility>

namespace bridge {

void RtpTie::flushed(uint32_t rtp, bool sessionStart, int64_t passedFrames) {
    pending_ = rtp;
    pendingSessionStart_ = sessionStart;
    // Until the audio tells, as measured: no frame is passed on before the flush's first kept frame.
    anchor_ = Anchor{passedFrames - (sessionStart ? LeadInFilter::kMutedFrames : 0), pendingStart()};
    provisional_ = true;
    if (!sessionStart) return;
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

void RtpTie::firstPacketKept(uint32_t rtp) {
    firstKept_ = rtp;
    if (pending_ && provisional_ && anchor_) anchor_->rtp = pendingStart();
}

uint32_t RtpTie::pendingStart() const {
    constexpr int32_t kPacket = 352;
    constexpr int32_t kLatest = 44100;
    if (!firstKept_) return *pending_;
    const auto after = static_cast<int32_t>(*firstKept_ - *pending_);
    return after >= -kPacket && after <= kLatest ? *firstKept_ : *pending_;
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
        anchor_ = Anchor{frame, pendingStart()};
    } else if (start == LeadInFilter::Start::mutedZeros) {
        // At a session's start the muted packets came as dither and went with it: these zeros are the
        // sender's own, from its first frame after them. The dither's last frames may happen to be
        // zeros as well, so the tie goes a few frames later: late by at most that, never early.
        anchor_ = Anchor{frame + kDitherZeros - LeadInFilter::kMutedFrames, pendingStart()};
    } else {
        anchor_ = Anchor{frame + zerosBefore - LeadInFilter::kMutedFrames, pendingStart()};
    }
    if (pendingSessionStart_) sessionFrame_ = frame;
    pending_.reset();
    pendingSessionStart_ = false;
    firstKept_.reset();
    provisional_ = false;
}

std::optional<int64_t> RtpTie::streamFrame(uint32_t rtp) const {
    const auto passed = passedFrame(rtp);
    if (!passed) return std::nullopt;
    return *passed + streamOffset_;
}

std::optional<int64_t> RtpTie::passedFrame(uint32_t rtp) const {
    if (!anchor_) return std::nullopt;
    return anchor_->frame + static_cast<int32_t>(rtp - anchor_->rtp);
}

std::optional<int64_t> RtpTie::sessionFrame() const {
    if (!sessionFrame_) return std::nullopt;
    return *sessionFrame_ + streamOffset_;
}

}  // namespace bridge
