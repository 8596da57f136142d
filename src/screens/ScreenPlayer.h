#pragma once

#include "core/Lyrics.h"
#include "library/Song.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The local player as the library screen, its player bar and the now-playing panel use it: the
// published fields they read, the operations they call. The application hands the screens an adapter
// over its one player; tests hand them their own.
class ScreenPlayer : public QObject {
    Q_OBJECT

public:
    enum class RepeatMode { off, all, one };

    using QObject::QObject;

    virtual std::optional<Song> currentSong() const = 0;
    virtual bool isPlaying() const = 0;
    virtual double currentTime() const = 0;
    virtual double duration() const = 0;
    virtual double progress() const = 0;  // 0...1
    virtual std::optional<QByteArray> artworkData() const = 0;
    virtual RepeatMode repeatMode() const = 0;
    virtual QString repeatModeLabel() const = 0;
    virtual bool shuffle() const = 0;
    virtual double volume() const = 0;
    virtual QList<Song> queue() const = 0;
    virtual bool isTemporaryQueue() const = 0;
    virtual std::optional<Lyrics> lyrics() const = 0;
    // The audio's own position between the published ticks, read at the moment of the call.
    virtual double liveCurrentTime() const = 0;

    virtual void play(const Song& song, const QList<Song>& list) = 0;
    virtual void playTemporary(const Song& song, const QList<Song>& list) = 0;
    virtual void removeFromQueue(const Song& song) = 0;
    // The queue written from outside: the context menu appends songs while the queue is temporary.
    virtual void setQueue(const QList<Song>& queue) = 0;
    virtual void togglePlayPause() = 0;
    virtual void previous() = 0;
    virtual void next() = 0;
    virtual void cycleRepeatMode() = 0;
    virtual void setShuffle(bool on) = 0;
    virtual void setVolume(double volume) = 0;
    virtual void seekToProgress(double progress) = 0;
    virtual void seekToTime(double seconds) = 0;

    // The current song's display title, or the not-playing text.
    QString titleText() const;

    bool isCurrent(const Song& song) const {
        const std::optional<Song> current = currentSong();
        return current && current->id == song.id;
    }

Q_SIGNALS:
    void currentSongChanged();
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void artworkDataChanged();
    void repeatModeChanged();
    void shuffleChanged();
    void volumeChanged();
    void queueChanged();
    void isTemporaryQueueChanged();
    void lyricsChanged();
};
