#include "receiver/audio/AudioPipeline.h"

#include "support/WaitUntil.h"
#include "support/FifoTestSupport.h"
#include "support/SoundServer.h"
#include "core/AppPaths.h"
#include "core/AppState.h"
#include "support/TempHome.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

// What the sender writes to the audio pipe is heard on the default output, at the monitor volume of
// the application state, and recorded in full.
TEST(PipelineSound, TheToneWrittenToTheAudioPipeIsHeardAndRecorded) {
    SoundServer server;
    NullSink sink(QStringLiteral("tundra_test_pipeline"));
    TempHome home;
    AppPaths::ensureDirectories();
    makeFifo(AppPaths::audioFIFO());
    AppState state;
    state.setMonitorVolumeFromUser(0.5);
    AudioPipeline pipeline(state);
    std::vector<QString> segments;
    pipeline.segmentWriter().setOnClosed([&](const SegmentWriter::ClosedSegment& s) { segments.push_back(s.pcmPath); });

    Recorder recorder(sink.monitorSource());
    pipeline.start();
    FifoWriter writer;
    ASSERT_TRUE(writer.open(AppPaths::audioFIFO(), 60s));
    // At the sender's pace until two seconds were heard: a busy machine may hold the writer up for long.
    constexpr int kPacketFrames = 352;  // what the receiver program writes at a time
    constexpr int kPacketsPerCheck = 44100 / kPacketFrames / 10;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    auto next = std::chrono::steady_clock::now();
    int packets = 0;
    while (packets % kPacketsPerCheck != 0 || secondsHeard(recorder) < 2.0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the tone is not heard";
        ASSERT_TRUE(writer.write(toneFrames(qint64(packets) * kPacketFrames, kPacketFrames, 440, 660, 0.5)));
        ++packets;
        next += std::chrono::microseconds(1'000'000LL * kPacketFrames / 44100);
        std::this_thread::sleep_until(next);
    }
    writer.close();
    const qint64 sent = qint64(packets) * kPacketFrames * 8;
    ASSERT_TRUE(waitUntil([&] { return pipeline.segmentWriter().bytesWritten() >= sent; }));
    ASSERT_TRUE(pipeline.monitor().drainFor(60s));
    expectTone(recorder.stop(), 0.25, 2.0);

    pipeline.stop();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(QFileInfo(segments[0]).size(), sent);
}
