/*
 * Plays a three-second stereo tone through the audio pipe into a private PulseAudio server and
 * checks both things the pipeline produces. The null sink's monitor, recorded by parec, must carry
 * the tone at half its written amplitude. Exactly one closed segment must hold every byte written.
 * The server, sink, home folder and FIFO are set up before the pipeline starts, and the recorder
 * is started before the first packet so that no sound is lost.
 */
#include "receiver/AudioPipeline.h"

#include "Eventually.h"
#include "FifoTestSupport.h"
#include "SoundServer.h"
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
    pipeline.segmentWriter().setOnClosed([&](const SegmentWriter::ClosedSegment& s) { segments.push_back(s.pcmURL); });

    Recorder recorder(sink.monitorSource());
    pipeline.start();
    FifoWriter writer;
    ASSERT_TRUE(writer.open(AppPaths::audioFIFO(), 60s));
    constexpr int kPacketFrames = 352;  // what the receiver program writes at a time
    // In integer division 3 * 44100 / 352 is 375 packets, which is 132000 frames or about 2.99 s.
    const int packets = 3 * 44100 / kPacketFrames;
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < packets; ++i) {
        ASSERT_TRUE(writer.write(toneFrames(qint64(i) * kPacketFrames, kPacketFrames, 440, 660, 0.5)));
        // Each packet adds 7981 µs to an absolute deadline, so the writing keeps real time and a
        // late wake-up does not add up.
        next += std::chrono::microseconds(1'000'000LL * kPacketFrames / 44100);
        std::this_thread::sleep_until(next);
    }
    writer.close();
    // A frame is two 32-bit samples of 8 bytes, so 375 × 352 × 8 = 1,056,000 bytes.
    const qint64 sent = qint64(packets) * kPacketFrames * 8;
    ASSERT_TRUE(eventually([&] { return pipeline.segmentWriter().bytesWritten() >= sent; }));
    ASSERT_TRUE(pipeline.monitor().drainFor(60s));
    // The written amplitude of 0.5 times the monitor volume of 0.5 gives the expected 0.25, and at
    // least 2 s must remain once the measurement trims its edges.
    expectTone(recorder.stop(), 0.25, 2.0);

    pipeline.stop();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(QFileInfo(segments[0]).size(), sent);
}
