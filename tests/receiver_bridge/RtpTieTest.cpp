#include "shairport-sync/RtpTie.h"

#include <gtest/gtest.h>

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
