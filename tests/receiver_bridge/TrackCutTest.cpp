#include "AppSide.h"
#include "ToneSearch.h"
#include "shairport-sync/MetadataItem.h"

#include "receiver/NowPlayingInfo.h"
#include "receiver/SegmentWriter.h"
#include "receiver/TrackBoundaryDetector.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr int64_t kRate = 44100;
constexpr int64_t kFrameBytes = 8;

// The application's own cutting: now-playing reports go to its track-boundary detector, whose
// boundaries arm its segment writer; the audio goes to the writer in the pieces the pipe gives.
class ApplicationCuts {
public:
    explicit ApplicationCuts(const QString& folder) : writer_(folder) {
        detector_.setOnBoundary([this](const std::optional<TrackInfo>& ended) { writer_.requestBoundary(ended, {}); });
        writer_.setOnClosed([this](const SegmentWriter::ClosedSegment& segment) {
            closed_.push_back({QFileInfo(segment.pcmURL).size() / kFrameBytes,
                               segment.track ? segment.track->title : QString()});
        });
        writer_.openSegmentIfNeeded();
    }

    void audio(std::string_view bytes) {
        writer_.write(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    void report(const std::string& payload) {
        if (const auto info = NowPlayingInfo::parse(QByteArrayView(payload.data(), qsizetype(payload.size()))))
            detector_.handle(*info);
    }
    // The frames and the title of every segment so far, the one still open last.
    std::vector<std::pair<int64_t, QString>> segments() {
        writer_.finish();
        return closed_;
    }

private:
    TrackBoundaryDetector detector_;
    SegmentWriter writer_;
    std::vector<std::pair<int64_t, QString>> closed_;  // written under the writer's lock or after finish
};

}  // namespace

// The stand-in writes what Debian's shairport-sync wrote for a three-track AirPlay 1 session, with its
// timing: each track's metadata about 2 s before the track's audio, which is one tone per track.
TEST(TrackCutTest, EveryCutLandsWhereTheMusicChanges) {
    AppSide app;
    QTemporaryDir segments;
    ApplicationCuts cuts(segments.path());
    bridge::MetadataItemStream items;
    bool ended = false;
    std::mutex itemsMutex;
    PipeReader metadata(app.metadataPipe(), [&](std::string_view bytes) {
        std::lock_guard lock(itemsMutex);
        for (const auto& cut : items.feed(bytes)) {
            if (cut.item.code == "copl")
                cuts.report(cut.item.payload);
            ended = ended || cut.item.code == "disc";
        }
    });
    PipeReader audio(app.audioPipe(), [&](std::string_view bytes) { cuts.audio(bytes); });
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

    const auto made = cuts.segments();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].second, QStringLiteral("First Song"));
    EXPECT_NEAR(made[0].first, second, kRate / 5) << "the first track ends where the music changes";
    EXPECT_EQ(made[1].second, QString::fromUtf8("Zweites Lied \xc3\xa4\xc3\xb6\xc3\xbc"));
    EXPECT_NEAR(made[0].first + made[1].first, third, kRate / 5) << "and so does the second";
    EXPECT_EQ(made[0].first + made[1].first + made[2].first, kLeadIn + kStreamFrames);
}
