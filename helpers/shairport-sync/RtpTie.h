#pragma once

#include "shairport-sync/LeadInFilter.h"

#include <cstdint>
#include <optional>

namespace bridge {

// Ties the sender's RTP clock to the frames of the application's audio pipe, so that a track starts at
// the frame the sender named. Measured with Debian's shairport-sync 3.3.8: every flush item ("pfls",
// also at a session's start) carries the RTP time of the sender's next frame; after it the receiver
// writes its lead-in or fill (left out, see LeadInFilter) and then the audio of the first packet it
// kept. At a session's start its 9 muted packets come as dither and go with the lead-in, so the first
// frame passed on is the flush's RTP time plus 9 packets, whether the sender's audio begins with sound
// or with its own silence (exact zeros). After a flush they come as exact zeros and are passed on, so
// the first frame passed on is the flush's RTP time, or a packet later when the sender's first packet
// came before the receiver had handled the flush: then every frame is placed up to one packet (8 ms)
// late, never early, unless the receiver's log tells which packet it kept first. From there on the
// pipe runs on the RTP clock frame by frame.
class RtpTie {
public:
    // One frame in six of the receiver's dither is all zeros, never more than a few in a row: a session
    // whose sender begins with silence is tied this many frames after the zeros' start (0.2 ms).
    static constexpr int64_t kDitherZeros = 8;

    // A flush item with the RTP time of the next frame, when `passedFrames` frames were passed on.
    void flushed(uint32_t rtp, bool sessionStart, int64_t passedFrames);
    // The sender's audio began at passed frame `frame`, after a lead-in or fill that ended as `start`.
    // At a session's start this may come before the session's flush item, which it then waits for.
    void audioBegins(int64_t frame, LeadInFilter::Start start, int64_t zerosBefore);
    // The session ended: the next audio is a new session's, on a clock of its own.
    void sessionEnded();
    // The receiver kept its first packet after a flush at this RTP time (see ReceiverLog). Where it
    // is told, the first frame passed on is that packet's and no longer assumed to be the flush's.
    void firstPacketKept(uint32_t rtp);
    // Frames of the application's pipe ahead of the frames passed on (those it never took count less).
    void setStreamOffset(int64_t offset) { streamOffset_ = offset; }

    // The application's frame of an RTP time; none while the tie does not hold.
    std::optional<int64_t> streamFrame(uint32_t rtp) const;
    // The same counted in frames passed on.
    std::optional<int64_t> passedFrame(uint32_t rtp) const;
    // The application's frame where the session's audio begins; none before a session's flush.
    std::optional<int64_t> sessionFrame() const;

private:
    struct Anchor {
        int64_t frame;  // passed frames
        uint32_t rtp;
    };
    std::optional<Anchor> anchor_;
    std::optional<uint32_t> pending_;  // a flush's RTP time, until its audio begins
    bool pendingSessionStart_ = false;
    std::optional<int64_t> sessionFrame_;  // passed frames
    int64_t streamOffset_ = 0;
    struct Begin {
        int64_t frame;
        LeadInFilter::Start start;
        int64_t zerosBefore;
    };
    // The RTP time where the pending flush's audio begins: its first kept packet's, when that is told
    // and lies between a packet before the flush's time and a second after it.
    uint32_t pendingStart() const;

    std::optional<uint32_t> firstKept_;
    bool provisional_ = false;     // the anchor is the flush's, until its audio begins
    bool awaitingSession_ = true;  // no session's flush item since the last session ended
    std::optional<Begin> early_;   // the next session's audio, begun before its flush item was read
};

}  // namespace bridge
