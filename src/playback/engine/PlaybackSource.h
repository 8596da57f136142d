#pragma once

#include "core/Lyrics.h"
#include "library/Song.h"

#include <QObject>

#include <optional>

// What the lyrics displays read of a player: the song, the published position, the length, the lyrics,
// whether it plays, and the live position between publications. Each change is announced on the main
// thread.
class PlaybackSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::optional<Song> currentSong() const = 0;
    virtual double currentTime() const = 0;  // seconds, refreshed a few times a second
    virtual double duration() const = 0;     // seconds, 0 when unknown
    virtual std::optional<Lyrics> lyrics() const = 0;
    virtual bool isPlaying() const = 0;
    virtual double liveCurrentTime() const = 0;  // seconds, read at the moment of the call

Q_SIGNALS:
    void currentSongChanged();
    void currentTimeChanged();
    void durationChanged();
    void lyricsChanged();
    void isPlayingChanged();
};
