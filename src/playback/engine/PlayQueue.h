#pragma once

#include "library/Song.h"

#include <QList>

#include <functional>

// The player's play queue and its rules: which song comes after or before the current one, with
// shuffle and the three repeat modes, and which songs a temporary selection loses. It only decides;
// the player plays what it is told. Songs are the same when their ids are.
class PlayQueue {
public:
    enum class RepeatMode { off, all, one };

    // Why the queue moves on.
    enum class Advance {
        byUser,      // next: at the end of the list it wraps, and repeat one moves on
        songEnded,   // the current song played to its end
        songFailed,  // the current song could not be played on: it is not played again
    };

    // What the player does after a move.
    struct Step {
        enum class Action {
            nothing,      // also when the new position lies outside a queue changed from outside
            restartSong,  // the current song again from its start
            endOfList,    // playing stops; the song stays
            playSong,
        };
        Action action = Action::nothing;
        Song song;  // for playSong
    };

    // A number drawn uniformly from 0 to bound - 1; bound is at least 2.
    using RandomSource = std::function<qsizetype(qsizetype bound)>;

    // Draws from the system's generator without a source.
    explicit PlayQueue(RandomSource random = {});

    const QList<Song>& songs() const { return songs_; }
    // The current song's position; -1 when none. It may lie outside a queue changed from outside.
    qsizetype index() const { return index_; }
    bool isTemporary() const { return temporary_; }
    RepeatMode repeatMode() const { return repeatMode_; }
    bool shuffle() const { return shuffle_; }

    void setRepeatMode(RepeatMode mode) { repeatMode_ = mode; }
    // off, all, one, off, ...
    void cycleRepeatMode();
    void setShuffle(bool on) { shuffle_ = on; }

    // The list becomes the queue, positioned on the song's first occurrence, else on the first song.
    void start(const Song& song, const QList<Song>& list, bool temporary);
    // A write from outside (songs appended to a temporary queue): the position is not adjusted.
    void setSongs(const QList<Song>& songs) { songs_ = songs; }
    // Only a temporary queue loses songs; the position stays on the same song, or moves to the one
    // before a removed current song. An emptied queue is no longer temporary. False when nothing changed.
    bool remove(const Song& song);

    // The song before, wrapping to the last with repeat all; a random other one with shuffle.
    Step previous();
    Step next(Advance reason);

private:
    Step moveTo(qsizetype position);
    qsizetype randomIndex() const;

    RandomSource random_;
    QList<Song> songs_;
    qsizetype index_ = -1;
    bool temporary_ = false;
    RepeatMode repeatMode_ = RepeatMode::all;
    bool shuffle_ = false;
};
