#include "shairport-sync/ReceiverLog.h"
#include "shairport-sync/RtpTie.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using bridge::LeadInFilter;
using bridge::RtpTie;

namespace {

constexpr uint32_t kRtp = 4294960000u;  // near the wrap of the RTP clock
constexpr int64_t kMuted = LeadInFilter::kMutedFrames;

}  // namespace

// Where the frame the sender sends after the receiver's muted packets lands in the pipe, however the
// session's audio began and whichever of its flush item and its audio was read first.
TEST(RtpTieTest, TiesTheSendersClockToThePipeNeverEarly) {
    struct Case {
        const char* name;
        bool audioBeforeFlushItem;
        LeadInFilter::Start start;
        int64_t zerosBefore;  // zeros passed on before the sound
        int64_t expectedMin, expectedMax;  // where the frame after the muted packets lands
    };
    const std::vector<Case> cases{
        {"sound", false, LeadInFilter::Start::sound, 3, 503, 503},
        {"the sender's own silence", false, LeadInFilter::Start::mutedZeros, 0, 500, 500 + RtpTie::kDitherZeros},
        {"sound read before the session's items", true, LeadInFilter::Start::sound, 3, 503, 503},
        {"silence read before the session's items", true, LeadInFilter::Start::mutedZeros, 0, 500,
         500 + RtpTie::kDitherZeros},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtpTie tie;
        tie.flushed(7, true, 0);  // an earlier session
        tie.audioBegins(0, LeadInFilter::Start::sound, 0);
        tie.sessionEnded();
        if (c.audioBeforeFlushItem) {
            tie.audioBegins(500, c.start, c.zerosBefore);
            EXPECT_EQ(tie.streamFrame(7 + kMuted), 0) << "the last session's tie holds until the new one's";
            tie.flushed(kRtp, true, 900);
        } else {
            tie.flushed(kRtp, true, 500);
            tie.audioBegins(500, c.start, c.zerosBefore);
        }
        const auto frame = tie.streamFrame(kRtp + kMuted);
        ASSERT_TRUE(frame);
        EXPECT_GE(*frame, c.expectedMin);
        EXPECT_LE(*frame, c.expectedMax);
        EXPECT_EQ(tie.sessionFrame(), 500);
    }
}

// After a pause or seek the receiver's muted packets come as exact zeros and are passed on: the first
// of them is the flush's RTP time.
TEST(RtpTieTest, AfterAFlushTheFirstZeroIsTheFlushesFrame) {
    RtpTie tie;
    tie.flushed(kRtp, true, 0);
    tie.audioBegins(0, LeadInFilter::Start::sound, 0);
    tie.flushed(kRtp + 90000, false, 70000);
    tie.audioBegins(70000, LeadInFilter::Start::mutedZeros, 0);
    EXPECT_EQ(tie.streamFrame(kRtp + 90000), 70000);
    EXPECT_EQ(tie.sessionFrame(), 0);
}

// The receiver's flush drops what it holds, also a packet of the sender's that came after the flush's
// time before the flush was handled: its log then names a later first packet, and the frames after
// the fill are that packet's. A packet named far from the flush belongs to no flush of this tie.
TEST(RtpTieTest, AFlushesAudioBeginsAtTheFirstPacketTheReceiverKept) {
    using bridge::ReceiverLog;
    const uint32_t flush = kRtp + 90000;
    struct Case {
        const char* name;
        std::optional<uint32_t> kept;
        bool keptBeforeItsFlushItem;
        uint32_t atFirstZero;
    };
    const std::vector<Case> cases{
        {"the flush's own packet", flush, false, flush},
        {"the packet after it", flush + 352, false, flush + 352},
        {"the packet after it, told before the flush item was read", flush + 352, true, flush + 352},
        {"the packet that holds the flush's time", flush - 56, false, flush - 56},
        {"not told", std::nullopt, false, flush},
        {"a packet two seconds on", flush + 88200, false, flush},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtpTie tie;
        tie.flushed(kRtp, true, 0);
        tie.audioBegins(0, LeadInFilter::Start::sound, 0);
        const std::string line = c.kept ? "         0.000018525 \"player.c:1110\" first_packet_time set for frame " +
                                              std::to_string(*c.kept) + "."
                                        : std::string("         0.000018525 \"player.c:993\" flush request: done.");
        const auto told = ReceiverLog::firstKeptPacket(line);
        EXPECT_EQ(told, c.kept);
        if (told && c.keptBeforeItsFlushItem)
            tie.firstPacketKept(*told);
        tie.flushed(flush, false, 70000);
        if (told && !c.keptBeforeItsFlushItem)
            tie.firstPacketKept(*told);
        EXPECT_EQ(tie.streamFrame(c.atFirstZero), 70000) << "before the audio";
        tie.audioBegins(70000, LeadInFilter::Start::mutedZeros, 0);
        EXPECT_EQ(tie.streamFrame(c.atFirstZero), 70000);
    }
}

TEST(ReceiverLogTest, HandsOnWholeLinesWhateverPiecesTheyComeIn) {
    bridge::ReceiverLog log;
    EXPECT_TRUE(log.take("   0.1 \"a.c:1\" one\n   0.2 \"a.c:2\" tw").size() == 1);
    const auto lines = log.take("o\n\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "   0.2 \"a.c:2\" two");
    EXPECT_EQ(lines[1], "");
}
