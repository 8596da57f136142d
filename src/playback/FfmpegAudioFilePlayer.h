#pragma once

#include "playback/AudioFilePlayer.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class AudioFileDecoder;

// Plays one audio file: FFmpeg decodes on a thread of the player's own, which writes to the sound
// server's default output. The position is what the listener hears (the server's latency taken off),
// and the end is reported once the last sample has been played. A change of the default output or a
// restart of the sound server is followed: the player rebuilds its output and plays on from where the
// listener was.
class FfmpegAudioFilePlayer final : public AudioFilePlayer {
public:
    static std::unique_ptr<AudioFilePlayer> open(const QString& path, QString* error);
    ~FfmpegAudioFilePlayer() override;

    void setHandlers(FinishHandler onFinish, DecodeErrorHandler onDecodeError) override;
    double duration() const override { return duration_; }
    void play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override;
    double currentTime() const override;
    void setCurrentTime(double seconds) override;
    void setVolume(float volume) override;

private:
    explicit FfmpegAudioFilePlayer(std::unique_ptr<AudioFileDecoder> decoder);
    void run();

    struct Shared {
        bool playing = false;
        bool quit = false;
        bool outputEvent = false;         // the output reported a change or failure
        std::optional<double> seekTarget; // asked for, not yet done
        double heard = 0;                 // seconds: what the listener hears now
        float volume = 1.0f;
        FinishHandler onFinish;
        DecodeErrorHandler onDecodeError;
    };

    const double duration_;
    std::unique_ptr<AudioFileDecoder> decoder_;  // used on the thread only
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Shared shared_;  // guarded by mutex_
    std::thread thread_;
};
