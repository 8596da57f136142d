#pragma once

#include "platform/AudioOutput.h"
#include "platform/SerialQueue.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// Plays the received stream (interleaved signed 32-bit little-endian) on the default output while it
// is recorded. Every call returns at once: the work runs on the monitor's own queue, so the audio
// thread never waits for the sound server, and recording never depends on playback working.
class AudioMonitor {
public:
    AudioMonitor(int sampleRate, int channels);
    ~AudioMonitor();

    AudioMonitor(const AudioMonitor&) = delete;
    AudioMonitor& operator=(const AudioMonitor&) = delete;

    // Whole frames with the user's monitor switch and volume (0 to 1). The bytes are shared, not copied.
    // At most about half a second waits for the queue; a chunk beyond that is dropped.
    void render(QByteArray data, bool playing, float volume);

    // Stops playback and drops what is buffered; the next chunk with the switch on starts again.
    void pause();

    // Waits until everything handed over so far has been dealt with (tests, benchmarks).
    bool drainFor(std::chrono::milliseconds limit);

private:
    using Clock = std::chrono::steady_clock;

    void renderOnQueue(const QByteArray& data, bool playing, float volume);
    bool startWithRebuildOnQueue();
    bool startOrReportOnQueue();
    void buildEngineOnQueue();
    bool startOnQueue(bool quiet);
    void destroyEngineOnQueue();
    void handleConfigurationChangeOnQueue(std::uint64_t generation);
    void pauseOnQueue();

    const int channels_;
    const platform::AudioOutput::Format format_;
    const std::int64_t maxPendingBytes_;
    std::atomic<std::int64_t> pendingBytes_{0};

    // Used on the thread that calls render() only: the switch and volume last handed over.
    bool handedPlaying_ = false;
    float handedVolume_ = 1.0f;

    // Used on queue_ only.
    std::unique_ptr<platform::AudioOutput> output_;
    std::uint64_t generation_ = 0;  // tells the current output's events from a destroyed one's
    bool running_ = false;
    bool playing_ = false;
    float volumeValue_ = 1.0f;
    bool failing_ = false;  // the last start failed and was reported; retries stay quiet
    Clock::time_point retryAt_{};
    std::vector<float> samples_;

    platform::SerialQueue queue_{"com.morvat.tundramusic.audio-monitor"};
};
