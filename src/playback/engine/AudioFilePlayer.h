#pragma once

#include "core/LocalizedText.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// Why a file cannot be played (or played on): the cause as the user is told it, and the decoder's own
// words, which go to the log only.
struct PlaybackFailure {
    enum class Cause {
        damaged,      // the data is not what its format says: a damaged file, or no audio file at all
        unsupported,  // a format or codec this player has no decoder for
        noAccess,     // this user may not read the file
        unreadable,   // the file cannot be read (a read error, a vanished disk, anything else)
    };
    Cause cause = Cause::unreadable;
    QString detail;

    // The cause as a text of the tables, looked up when shown.
    LocalizedText causeText() const;
};

// What the local player needs of a file player: one long-lived player that plays one file at a time,
// opening each next file on its own thread while the previous one plays on. One owner thread calls
// every method; the player's news comes back through the handlers, each tagged with the ticket of the
// open() it concerns. Releasing the player stops its sound; no handler runs once the destructor has
// returned.
class AudioFilePlayer {
public:
    using Ticket = std::uint64_t;

    // Handlers may run on any thread: they only hand the news on.
    struct Handlers {
        // The file is open and replaced the one before: `duration` in seconds, 0 when unknown.
        std::function<void(Ticket, double duration)> onReady;
        // The file cannot be played; the one before plays on as it was.
        std::function<void(Ticket, PlaybackFailure failure)> onFailed;
        // The last sample of the file was heard.
        std::function<void(Ticket)> onFinish;
        // The file cannot be read on: what was read of it was heard, and the player stopped (paused)
        // where it broke; no end is reported. Play tries again from there. None: nothing to say why.
        std::function<void(Ticket, std::optional<PlaybackFailure> failure)> onDecodeError;
    };

    virtual ~AudioFilePlayer() = default;

    // Set once, before the first open().
    virtual void setHandlers(Handlers handlers) = 0;

    // Opens `path`; once ready it replaces the file so far at its start, playing when `play` is set. An
    // open() not yet ready is dropped as by withdraw(): the newest request wins.
    virtual void open(Ticket ticket, const QString& path, bool play) = 0;
    // Drops the file asked for by the last open() unless it is ready already: it never replaces the file
    // so far, and no report of it comes. A ready or failed report therefore only ever concerns the file
    // asked for last, or one that was ready before this call.
    virtual void withdraw() = 0;
    // Lets go of the file (its sound stops); the output stays for the next one. An open() not yet ready
    // is dropped as by withdraw().
    virtual void close() = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;

    // What the listener hears now, in seconds. A set position reads back at once.
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;

    virtual void setVolume(float volume) = 0;  // linear, 0 to 1
};
