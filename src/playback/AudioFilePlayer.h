#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What the local player needs of a player for one audio file. One owner thread calls every method.
// Releasing the player stops its sound; no handler runs once the destructor has returned.
class AudioFilePlayer {
public:
    // Handlers may run on any thread: they only hand the news on.
    using FinishHandler = std::function<void()>;
    // A description of what went wrong, or none when there is nothing to say.
    using DecodeErrorHandler = std::function<void(std::optional<QString> description)>;

    virtual ~AudioFilePlayer() = default;

    // Set once, before the first play().
    virtual void setHandlers(FinishHandler onFinish, DecodeErrorHandler onDecodeError) = 0;

    virtual double duration() const = 0;  // seconds
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;              // pauses; play() goes on from where it was
    virtual bool isPlaying() const = 0;

    // What the listener hears now, in seconds. A set position reads back at once.
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;

    virtual void setVolume(float volume) = 0;  // linear, 0 to 1
};

// Opens a file for playback synchronously: a player ready to play, or none with the reason in `error`.
using AudioFileOpener = std::function<std::unique_ptr<AudioFilePlayer>(const QString& path, QString* error)>;
