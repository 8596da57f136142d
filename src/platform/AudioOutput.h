#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// Plays PCM on the sound server's default output (PulseAudio, or PipeWire through its PulseAudio
// service). The volume is a gain applied here, so the system volume is never touched.
//
// Not thread-safe: one owner thread calls every method. Device changes and failures are reported on
// the output's own thread; the handler must only hand the news on (queue work) and never call back
// into this output or destroy it. After an event the owner rebuilds: a new output plays on whatever
// device is the default then.
class AudioOutput {
public:
    enum class SampleType { Float32, Int16, Int32 };  // native little-endian, interleaved

    struct Format {
        SampleType sample = SampleType::Float32;
        int rate = 44100;
        int channels = 2;
        int bytesPerFrame() const { return channels * (sample == SampleType::Int16 ? 2 : 4); }
    };

    enum class Event {
        DeviceChanged,  // the default output changed, or the server moved the stream elsewhere
        Failed,         // the server went away or ended the stream
    };
    using EventHandler = std::function<void(Event)>;

    // `bufferTime` is the audio the server buffers ahead of playback; write() accepts up to twice that.
    AudioOutput(Format format, QString streamName, std::chrono::milliseconds bufferTime, EventHandler onEvent);
    ~AudioOutput();  // disconnects; no event is delivered once it has returned

    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    const Format& format() const { return format_; }

    // Connects to the server when not connected yet, then plays. Waits for the server at most a few
    // seconds; on failure returns false with the server's reason in `error` and can be called again.
    bool start(QString* error = nullptr);

    // Pauses and drops whatever is buffered; start() resumes.
    void stop();

    // Drops whatever is buffered, keeps playing.
    void flush();

    // 0 (silent) to 1 (as given); applies to what is written from now on.
    void setVolume(float volume);

    // Queues whole frames without waiting. Returns the bytes taken: what does not fit the buffer (or
    // everything, when the output is not playing) is dropped.
    std::size_t write(const void* data, std::size_t bytes);

    // What the server asks for now to reach its buffer target (0 when not playing). A source that can
    // go at any pace (a file) writes no more than this, so nothing is queued beyond the target.
    std::size_t writableBytes() const;

    // True from a successful start() until stop(), an event or destruction.
    bool isPlaying() const;

    // How long until audio written now is heard: what the server holds for this stream plus the
    // device's own delay. None while the server has not told it yet.
    std::optional<std::chrono::microseconds> latency() const;

    // Plays out what is queued, also when it is less than the server waits for before it starts.
    // drained() holds once all of it has been played; write(), flush() and stop() end the drain.
    void drain();
    bool drained() const;

private:
    struct Impl;
    const Format format_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
