#include "AppSide.h"
#include "NowPlayingListSupport.h"
#include "ToneSearch.h"
#include "shairport-sync/MetadataItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr int64_t kRate = 44100;
constexpr int64_t kFrameBytes = 8;

// Where the application cuts, reduced to its rule: a now-playing report whose length differs from the
// current track's by more than 0.5 s, or whose position lies more than 3 s behind the highest one
// reported, arms a cut one second of audio later, made at the end of the read that completes it.
class ApplicationCuts {
public:
    void audio(size_t bytes) {
        std::lock_guard lock(mutex_);
        read_ += static_cast<int64_t>(bytes);
        if (pending_ && (*pending_ -= static_cast<int64_t>(bytes)) <= 0) {
            cuts_.push_back(read_ / kFrameBytes);
            pending_.reset();
        }
    }

    void report(const bridge::NowPlaying& info) {
        std::lock_guard lock(mutex_);
        const bool boundary = started_ && ((info.duration && duration_ && std::abs(*info.duration - *duration_) > 0.5) ||
                                           (info.elapsed && maxElapsed_ && *info.elapsed < *maxElapsed_ - 3.0));
        if (!started_ || boundary) {
            started_ = true;
            duration_ = info.duration;
            maxElapsed_ = info.elapsed;
            if (boundary && !pending_)
                pending_ = kRate * kFrameBytes;
            return;
        }
        if (info.duration)
            duration_ = info.duration;
        if (info.elapsed)
            maxElapsed_ = std::max(maxElapsed_.value_or(0), *info.elapsed);
    }

    std::vector<int64_t> cuts() const {
        std::lock_guard lock(mutex_);
        return cuts_;
    }

private:
    mutable std::mutex mutex_;
    int64_t read_ = 0;
    std::optional<int64_t> pending_;
    std::vector<int64_t> cuts_;
    bool started_ = false;
    std::optional<double> duration_, maxElapsed_;
};

}  // namespace

// The stand-in writes what Debian's shairport-sync wrote for a three-track AirPlay 1 session, with its
// timing: each track's metadata about 2 s before the track's audio, which is one tone per track.
TEST(TrackCutTest, EveryCutLandsWhereTheMusicChanges) {
    AppSide app;
    ApplicationCuts cuts;
    bridge::MetadataItemStream items;
    bool ended = false;
    std::mutex itemsMutex;
    PipeReader metadata(app.metadataPipe(), [&](std::string_view bytes) {
        std::lock_guard lock(itemsMutex);
        for (const auto& cut : items.feed(bytes)) {
            if (cut.item.code == "copl")
                if (const auto info = readNowPlayingList(cut.item.payload))
                    cuts.report(*info);
            ended = ended || cut.item.code == "disc";
        }
    });
    PipeReader audio(app.audioPipe(), [&](std::string_view bytes) { cuts.audio(bytes.size()); });
    QProcessEnvironment environment = AppSide::standIn("session");
    environment.insert("TUNDRA_STANDIN_TONES", "440,660,990");
    app.start(environment);

    constexpr int64_t kLeadIn = 88151;
    constexpr int64_t kStreamFrames = 926100;
    ASSERT_TRUE(waitUntil([&] { return audio.size() >= (kLeadIn + kStreamFrames) * kFrameBytes; }, 40000));
    ASSERT_TRUE(waitUntil([&] { std::lock_guard lock(itemsMutex); return ended; }, 5000));
    ASSERT_TRUE(app.terminate());

    const std::string pcm = audio.bytes();
    EXPECT_EQ(pcm.size(), (kLeadIn + kStreamFrames) * kFrameBytes) << "nothing lost or doubled";
    const int64_t second = toneStart(pcm, 660, kLeadIn);
    const int64_t third = toneStart(pcm, 990, second);
    EXPECT_NEAR(second, kLeadIn + 7 * kRate, kRate / 50);
    EXPECT_NEAR(third, kLeadIn + 14 * kRate, kRate / 50);

    const auto made = cuts.cuts();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NEAR(made[0], second, kRate / 5) << "first cut, in frames";
    EXPECT_NEAR(made[1], third, kRate / 5) << "second cut, in frames";
}
