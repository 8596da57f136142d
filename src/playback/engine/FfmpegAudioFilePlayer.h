#pragma once

#include "playback/engine/AudioFilePlayer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Plays audio files one after another: FFmpeg opens and decodes each on a thread of the player's own,
// which writes to one output on the sound server's default device, kept from song to song (it is made
// again only when a song needs another sample rate or channel count). The position is what the listener
// hears (the server's latency taken off), and the end is reported once the last sample has been
// played; a file that cannot be read on is heard up to where it broke and stops there. A change of the default output or a restart of the sound server is followed: the player
// rebuilds its output and plays on from where the listener was.
class FfmpegAudioFilePlayer final : public AudioFilePlayer {
public:
    FfmpegAudioFilePlayer();
    ~FfmpegAudioFilePlayer() override;

    void setHandlers(Handlers handlers) override;
    void open(Ticket ticket, const QString& path, bool play) override;
    void withdraw() override;
    void close() override;
    void play() override;
    void pause() override;
    bool isPlaying() const override;
    double currentTime() const override;
    void setCurrentTime(double seconds) override;
    void setVolume(float volume) override;

private:
    struct OpenRequest {
        Ticket ticket = 0;
        QString path;
        bool play = false;
    };

    // What the listener hears: `seconds` at the time `at`, moving on with the clock from there while the
    // output plays, up to `limit`, the end of what was written.
    struct Heard {
        double seconds = 0;
        double limit = 0;
        std::optional<std::chrono::steady_clock::time_point> at;
    };

    // What the owner asks for and what the thread reports, guarded by mutex_.
    struct Shared {
        std::optional<OpenRequest> open;  // the newest file asked for, not yet taken by the thread
        std::optional<Ticket> wanted;     // the file asked for last and not withdrawn, until it is in
        bool close = false;
        bool playing = false;
        bool quit = false;
        bool outputEvent = false;          // the output reported a change or failure
        std::optional<double> seekTarget;  // asked for, not yet done
        Heard heard;
        float volume = 1.0f;
        Handlers handlers;
    };

    // One turn's news, taken from Shared at once.
    struct News {
        std::optional<OpenRequest> open;
        bool close = false;
        bool playing = false;
        bool outputEvent = false;
        std::optional<double> seekTarget;
        float volume = 1.0f;
    };

    // What the turn has to tell the owner.
    struct Report {
        std::optional<std::pair<Ticket, double>> ready;
        std::optional<std::pair<Ticket, PlaybackFailure>> failed;
        std::optional<Ticket> finished;
        std::optional<std::pair<Ticket, PlaybackFailure>> decodeError;
    };

    class Track;   // the file being played and how far it has been written
    class Output;  // the sound-server output and its start-up retries

    void run();
    std::optional<News> takeNews();
    // Whether the file asked for under `ticket` is still wanted: opening takes a while, and a newer
    // open() or a withdraw() meanwhile makes it stale.
    bool stillWanted(Ticket ticket) const;
    void apply(News& news, Report& report);
    void topUp(const News& news, Report& report);
    void publish(const News& news, Report& report);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Shared shared_;  // guarded by mutex_

    // Used on the thread only.
    std::unique_ptr<Track> track_;
    std::unique_ptr<Output> output_;
    bool wasPlaying_ = false;
    std::chrono::steady_clock::time_point fillingUntil_{};  // the buffer is being filled afresh until then

    std::thread thread_;
};
