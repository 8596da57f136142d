#pragma once

#include "playback/engine/AudioFilePlayer.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Decodes an audio file into interleaved 32-bit float samples at the file's own rate, mono or stereo
// (more channels are mixed down to two). Not thread-safe: one thread at a time.
class AudioFileDecoder {
public:
    // Opens the file and decodes ahead until the first audio, so a file that holds none fails here.
    static std::unique_ptr<AudioFileDecoder> open(const QString& path, PlaybackFailure* failure);
    ~AudioFileDecoder();

    AudioFileDecoder(const AudioFileDecoder&) = delete;
    AudioFileDecoder& operator=(const AudioFileDecoder&) = delete;

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    double duration() const { return duration_; }  // seconds, as the file says; 0 when unknown

    enum class Status {
        audio,   // samples were appended
        end,     // no more audio
        failed,  // the file cannot be read on; `failure` says why
    };
    // Appends the next piece of audio (a few thousand frames) to `samples`. Packets that do not decode
    // are skipped; only a run of them, or a read error, fails.
    Status decode(std::vector<float>& samples, PlaybackFailure* failure);

    // The next decode() gives audio from `seconds` (to the sample, where the file tells its times).
    bool seek(double seconds);

private:
    struct Impl;
    explicit AudioFileDecoder(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl_;
    int sampleRate_ = 0;
    int channels_ = 0;
    double duration_ = 0;
};
