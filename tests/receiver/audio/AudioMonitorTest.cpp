#include "receiver/audio/AudioMonitor.h"

#include "core/LogTexts.h"
#include "support/WaitUntil.h"
#include "support/ScopedEnvironment.h"
#include "support/SoundServer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr double kAmplitude = 0.5;
constexpr int kChunkFrames = 2048;

const QString kStarted = QStringLiteral("音频播放已启动");
const QString kPaused = QStringLiteral("音频播放已暂停");
const QString kDeviceChanged = QStringLiteral("音频输出设备已变更，重建播放引擎");
const QString kStartFailed = LogText::playbackStartFailed;
const QString kRebuilding = LogText::playbackRebuilding;
const QString kGaveUp = LogText::playbackGaveUp;

// Feeds a 440 Hz left / 660 Hz right tone at the sender's pace, as the audio thread would.
class TonePlayer {
public:
    explicit TonePlayer(AudioMonitor& monitor) : monitor_(monitor) {}

    void play(std::chrono::milliseconds length, bool playing = true, float volume = 1.0f) {
        playing_ = playing;
        volume_ = volume;
        const int chunks = static_cast<int>(length.count() * 44100 / 1000 / kChunkFrames);
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < chunks; ++i) {
            monitor_.render(toneFrames(frame_, kChunkFrames, 440, 660, kAmplitude), playing, volume);
            frame_ += kChunkFrames;
            next += std::chrono::microseconds(1'000'000LL * kChunkFrames / 44100);
            std::this_thread::sleep_until(next);
        }
    }

    // Plays on as before, in tenths of a second, until `done` holds (at most a minute); returns whether it
    // does. A busy machine may hold the player up for seconds: what counts is what was heard.
    template <typename Condition>
    bool playUntil(Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) play(std::chrono::milliseconds(100), playing_, volume_);
        return done();
    }

private:
    AudioMonitor& monitor_;
    qint64 frame_ = 0;
    bool playing_ = true;
    float volume_ = 1.0f;
};

// The longest stretch of silence between the first and the last sound, in seconds.
double longestGap(const std::vector<float>& recording) {
    std::size_t longest = 0, run = 0;
    bool heard = false;
    for (std::size_t i = 0; i < recording.size() / 2; ++i) {
        if (std::fabs(recording[2 * i]) > 0.01) {
            if (heard) longest = std::max(longest, run);
            heard = true;
            run = 0;
        } else {
            ++run;
        }
    }
    return static_cast<double>(longest) / 44100.0;
}

class AudioMonitorTest : public ::testing::Test {
protected:
    SoundServer server;
    LogCapture log;
};

}  // namespace

TEST_F(AudioMonitorTest, PlaysTheToneOnTheDefaultOutputAtTheGivenVolume) {
    NullSink sink(QStringLiteral("tundra_test_tone"));
    for (float volume : {1.0f, 0.5f}) {
        SCOPED_TRACE(volume);
        AudioMonitor monitor(44100, 2);
        TonePlayer player(monitor);
        Recorder recorder(sink.monitorSource());
        player.play(1s, true, volume);
        ASSERT_TRUE(player.playUntil([&] { return secondsHeard(recorder) >= 1.5; }));
        ASSERT_TRUE(monitor.drainFor(60s));
        expectTone(recorder.stop(), kAmplitude * volume, 1.5);
    }
    EXPECT_EQ(log.count(kStarted), 2);
    EXPECT_EQ(log.count(kStartFailed), 0);
}

TEST_F(AudioMonitorTest, SwitchOffPausesOnceAndSwitchOnResumes) {
    NullSink sink(QStringLiteral("tundra_test_switch"));
    AudioMonitor monitor(44100, 2);
    TonePlayer player(monitor);
    Recorder recorder(sink.monitorSource());
    player.play(1500ms, true);
    player.play(1500ms, false);
    player.play(1500ms, true);
    ASSERT_TRUE(monitor.drainFor(60s));
    EXPECT_TRUE(waitUntil([&] { return longestGap(recorder.samples()) > 0.5; }));  // sound, silence, sound
    recorder.stop();
    EXPECT_EQ(log.count(kPaused), 1);
    EXPECT_EQ(log.count(kStarted), 2);

    monitor.pause();
    monitor.pause();
    ASSERT_TRUE(monitor.drainFor(60s));
    EXPECT_EQ(log.count(kPaused), 2);  // the second pause has nothing to pause
}

// A switch-off that comes while the output is behind is not dropped with the sound around it.
TEST_F(AudioMonitorTest, ASwitchOffWhileTheOutputIsBehindStillPauses) {
    NullSink sink(QStringLiteral("tundra_test_behind"));
    AudioMonitor monitor(44100, 2);
    // Three seconds handed over at once: far more than the half second the queue takes.
    std::vector<QByteArray> chunks;
    for (qint64 frame = 0; frame < 3 * 44100; frame += kChunkFrames)
        chunks.push_back(toneFrames(frame, kChunkFrames, 440, 660, kAmplitude));
    for (const QByteArray& chunk : chunks) monitor.render(chunk, true, 1.0f);
    monitor.render(chunks.front(), false, 1.0f);
    ASSERT_TRUE(monitor.drainFor(60s));
    EXPECT_EQ(log.count(kStarted), 1);
    EXPECT_EQ(log.count(kPaused), 1);
}

TEST_F(AudioMonitorTest, SwitchedOffFromTheStartNeverTouchesTheServer) {
    AudioMonitor monitor(44100, 2);
    TonePlayer player(monitor);
    player.play(300ms, false, 0.3f);
    monitor.pause();
    ASSERT_TRUE(monitor.drainFor(60s));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(AudioMonitorTest, FollowsAChangeOfTheDefaultOutput) {
    NullSink first(QStringLiteral("tundra_test_first"));
    AudioMonitor monitor(44100, 2);
    TonePlayer player(monitor);
    player.play(1s);
    NullSink second(QStringLiteral("tundra_test_second"), false);
    Recorder recorder(second.monitorSource());
    pactl({QStringLiteral("set-default-sink"), QStringLiteral("tundra_test_second")});
    ASSERT_TRUE(player.playUntil([&] { return log.count(kDeviceChanged) > 0; }));
    ASSERT_TRUE(player.playUntil([&] { return secondsHeard(recorder) >= 1.5; }));
    ASSERT_TRUE(monitor.drainFor(60s));
    expectTone(recorder.stop(), kAmplitude, 1.5);
    EXPECT_GE(log.count(kDeviceChanged), 1);
    EXPECT_EQ(log.count(kStartFailed), 0);
}

// Audio far ahead of real time is dropped, not piled up: of 20 seconds handed over at once, about a
// second plays, beyond what the real time the hand-over took could carry.
TEST_F(AudioMonitorTest, ABurstAheadOfRealTimeIsMostlyDropped) {
    NullSink sink(QStringLiteral("tundra_test_burst"));
    AudioMonitor monitor(44100, 2);
    Recorder recorder(sink.monitorSource());
    std::vector<QByteArray> burst;
    for (int i = 0; i < 20 * 44100 / kChunkFrames; ++i)
        burst.push_back(toneFrames(qint64(i) * kChunkFrames, kChunkFrames, 440, 660, kAmplitude));
    const auto began = std::chrono::steady_clock::now();
    for (const QByteArray& chunk : burst) monitor.render(chunk, true, 1.0f);
    ASSERT_TRUE(monitor.drainFor(60s));
    const std::chrono::duration<double> handedOver = std::chrono::steady_clock::now() - began;
    const ToneMeasurement left = measureTone(recorder.stop(), 0, 440);
    EXPECT_GT(left.seconds, 0.0);
    EXPECT_LT(left.seconds, handedOver.count() + 1.5);
}

TEST(AudioMonitorWithoutServer, DropsAudioQuietlyAfterOneReport) {
    const ScopedEnvironment noServer("PULSE_SERVER", "unix:/nonexistent/tundra-music/native");
    LogCapture log;
    {
        AudioMonitor monitor(44100, 2);
        TonePlayer player(monitor);
        player.play(4s);  // past the quiet retry interval
        ASSERT_TRUE(monitor.drainFor(60s));
    }
    EXPECT_EQ(log.count(kStartFailed), 2);
    EXPECT_EQ(log.count(kRebuilding), 1);
    EXPECT_EQ(log.count(kGaveUp), 1);
    EXPECT_EQ(log.lines().size(), 4) << log.lines().join('\n').toStdString();
}

TEST(AudioMonitorServerRestart, PlaysAgainOnceTheServerIsBack) {
    SoundServer server(SoundServer::Kind::Own);
    LogCapture log;
    AudioMonitor monitor(44100, 2);
    TonePlayer player(monitor);
    player.play(1s);
    server.stop();
    ASSERT_TRUE(player.playUntil([&] { return log.count(kGaveUp) > 0; }));
    ASSERT_TRUE(monitor.drainFor(60s));
    EXPECT_EQ(log.count(kDeviceChanged), 1);
    EXPECT_EQ(log.count(kGaveUp), 1);

    server.start();
    Recorder recorder(QStringLiteral("tundra_null.monitor"));
    ASSERT_TRUE(player.playUntil([&] { return secondsHeard(recorder) >= 1.5; }));  // after a quiet retry
    ASSERT_TRUE(monitor.drainFor(60s));
    expectTone(recorder.stop(), kAmplitude, 1.5);
    EXPECT_EQ(log.count(kStarted), 2);
    EXPECT_EQ(log.count(kGaveUp), 1);  // the retries while it was gone stayed quiet
}
