#include "shairport-sync/LeadInFilter.h"
#include "shairport-sync/RtpTie.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using bridge::LeadInFilter;

namespace {

// 32-bit stereo frames from 16-bit sample values, widened as the receiver program does.
std::string frames(const std::vector<std::pair<int16_t, int16_t>>& values) {
    std::string out;
    for (const auto& [left, right] : values)
        for (int16_t sample : {left, right}) {
            const int32_t wide = int32_t(sample) * 65536;
            out.append(reinterpret_cast<const char*>(&wide), 4);
        }
    return out;
}

std::string repeat(const std::vector<std::pair<int16_t, int16_t>>& pattern, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += frames(pattern);
    return out;
}

const std::vector<std::pair<int16_t, int16_t>> kDither{{0, -1}, {-1, 0}, {0, 0}, {-1, -1}, {0, -1}};

}  // namespace

TEST(LeadInFilterTest, LeavesOutTheDitherBeforeTheSendersAudioInAnyChunks) {
    const std::string tone = frames({{1200, 1200}, {-3, -3}, {0, 0}, {-1, 0}});
    const std::string silence = repeat({{0, 0}}, LeadInFilter::kSilentRun + 3);
    struct Case {
        const char* name;
        std::string leadIn;
        std::string audio;
    };
    const std::vector<Case> cases{
        {"dither, then a tone", repeat(kDither, 9000), tone},
        {"dither, then the sender's silence", repeat(kDither, 9000), silence + tone},
        {"dither ending in a few zeros, then a tone", repeat(kDither, 100) + frames({{0, 0}, {0, 0}}), tone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t chunk : {size_t(8), size_t(2816), size_t(65536)}) {
            LeadInFilter filter;
            filter.sessionBegins();
            const std::string stream = c.leadIn + c.audio;
            std::string out;
            for (size_t at = 0; at < stream.size(); at += chunk)
                out += filter.filter(stream.substr(at, chunk));
            // Zeros at the lead-in's end are the sender's only when there are enough of them.
            const bool zerosKept = c.name == std::string("dither ending in a few zeros, then a tone");
            EXPECT_EQ(out, (zerosKept ? frames({{0, 0}, {0, 0}}) : std::string()) + c.audio) << chunk;
            EXPECT_FALSE(filter.inLeadIn());
        }
    }
}

TEST(LeadInFilterTest, PassesEverythingOutsideALeadInAndEndsOneAfterItsLongest) {
    LeadInFilter filter;
    const std::string dither = repeat(kDither, 10);
    EXPECT_EQ(filter.filter(dither), dither) << "no session began";

    filter.sessionBegins();
    const std::string endless = repeat(kDither, LeadInFilter::kLongestLeadIn / 5 + 10);
    const std::string out = filter.filter(endless);
    EXPECT_EQ(out.size() / 8, 50u) << "near-silence longer than any lead-in is the sender's";
    EXPECT_FALSE(filter.inLeadIn());
}

// After a flush the receiver writes about 2 s of exact zeros at once when the sender goes on, then
// nothing for about a second, then the sender's muted packets (exact zeros) and its audio: the fill
// goes, the muted packets and every later zero of the sender stay.
TEST(LeadInFilterTest, LeavesOutTheFillAfterAFlushButNotTheSendersZeros) {
    const std::string tone = frames({{1200, 1200}, {-3, -3}});
    const std::string fill = repeat({{0, 0}}, 88000);
    const std::string muted = repeat({{0, 0}}, LeadInFilter::kMutedFrames);
    for (bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "pause" : "seek");
        LeadInFilter filter;
        std::string out = filter.filter(tone + repeat({{0, 0}}, 5));  // the sender's own zeros at the end
        EXPECT_EQ(out, tone) << "zeros at a chunk's end wait";
        out += filter.filter(tone);
        EXPECT_EQ(out, tone + repeat({{0, 0}}, 5) + tone) << "and go on when sound follows";
        filter.flushed();
        if (pause)
            filter.audioAfterQuiet();  // the pause ends: the fill comes first
        EXPECT_EQ(filter.filter(fill), "");
        filter.audioAfterQuiet();
        EXPECT_EQ(filter.filter(muted + tone) + filter.takeHeld(), muted + tone);
        LeadInFilter::Start start;
        int64_t zeros = 0;
        ASSERT_TRUE(filter.takeStart(start, zeros));
        EXPECT_EQ(start, LeadInFilter::Start::mutedZeros);
    }
}

// Held up while the receiver wrote its first muted packets, this program reads them with the fill and
// sees the quiet spell only after them: the muted packets are still the 9 packets before the sound, and
// the tie puts the flush's first frame on the first of them.
TEST(LeadInFilterTest, MutedPacketsReadWithTheFillComeBack) {
    const std::string tone = frames({{1200, 1200}, {-3, -3}});
    const std::string fill = repeat({{0, 0}}, 88000);
    for (int early : {1, 4, 8}) {
        SCOPED_TRACE(early);
        const std::string before = repeat({{0, 0}}, early * 352);
        const std::string after = repeat({{0, 0}}, LeadInFilter::kMutedFrames - early * 352);
        LeadInFilter filter;
        filter.filter(tone);
        filter.flushed();
        EXPECT_EQ(filter.filter(fill + before), "");
        filter.audioAfterQuiet();
        const std::string out = filter.filter(after + tone) + filter.takeHeld();
        EXPECT_EQ(out, repeat({{0, 0}}, LeadInFilter::kMutedFrames) + tone);
        LeadInFilter::Start start;
        int64_t zeros = 0;
        ASSERT_TRUE(filter.takeStart(start, zeros));
        bridge::RtpTie tie;
        tie.flushed(1000, true, 0);
        tie.audioBegins(0, LeadInFilter::Start::sound, 0);
        tie.flushed(90000, false, 70000);
        tie.audioBegins(70000, start, zeros);
        EXPECT_EQ(tie.streamFrame(90000), 70000) << "the flush's frame is the first zero passed on";
    }
}

// Read too late to see the quiet spell, the fill and the muted packets come as one run of zeros: the
// muted packets are its last 9 packets, whatever the chunks.
TEST(LeadInFilterTest, TakesTheLastZerosBeforeTheSoundForTheMutedPacketsWithoutAQuietSpell) {
    const std::string tone = frames({{1200, 1200}, {-3, -3}});
    const std::string fill = repeat({{0, 0}}, 88000);
    const std::string muted = repeat({{0, 0}}, LeadInFilter::kMutedFrames);
    const std::string stream = fill + muted + tone;
    for (size_t chunk : {size_t(8 * 352), size_t(65536), stream.size()}) {
        SCOPED_TRACE(chunk);
        LeadInFilter filter;
        filter.filter(tone);
        filter.flushed();
        std::string out;
        for (size_t at = 0; at < stream.size(); at += chunk)
            out += filter.filter(stream.substr(at, chunk));
        EXPECT_EQ(out + filter.takeHeld(), muted + tone);
        LeadInFilter::Start start;
        int64_t zeros = 0;
        ASSERT_TRUE(filter.takeStart(start, zeros));
        EXPECT_EQ(start, LeadInFilter::Start::mutedZeros);
    }
}
