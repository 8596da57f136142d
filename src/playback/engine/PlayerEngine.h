#pragma once

#include "core/LocalizedText.h"
#include "core/Lyrics.h"
#include "library/Song.h"
#include "playback/engine/AudioFilePlayer.h"
#include "playback/engine/PlayQueue.h"
#include "playback/engine/PlaybackSource.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class MusicLibrary;
namespace platform {
class SerialQueue;
}

// Plays library songs, one at a time, from a play queue: previous and next, shuffle, three repeat
// modes, a volume, seeking, and a position refreshed four times a second while playing. A loaded song
// also publishes its lyrics (its ".lrc" sidecar) and its cached cover.
//
// Every operation is called on the main thread, and every published field changes there only. A song
// change never waits on the disk or the sound server there: the file is opened on the file player's
// thread and the lyrics and cover are read on a worker; the song is published once they are in.
class PlayerEngine : public PlaybackSource {
    Q_OBJECT

public:
    using RepeatMode = PlayQueue::RepeatMode;

    explicit PlayerEngine(MusicLibrary& library, QObject* parent = nullptr);
    // With another file player in place of the FFmpeg one (tests script it).
    PlayerEngine(MusicLibrary& library, std::unique_ptr<AudioFilePlayer> filePlayer, QObject* parent = nullptr);
    ~PlayerEngine() override;

    // The repeat modes in their cycle order, their stored names ("off", "all", "one") and labels.
    static QList<RepeatMode> allRepeatModes();
    static QString rawValue(RepeatMode mode);
    static QString label(RepeatMode mode);  // looked up on every call

    std::optional<Song> currentSong() const override { return currentSong_; }
    bool isPlaying() const override { return isPlaying_; }
    double currentTime() const override { return currentTime_; }
    double duration() const override { return duration_; }
    std::optional<Lyrics> lyrics() const override { return lyrics_; }
    const std::optional<QByteArray>& artworkData() const { return artworkData_; }
    // A name for the cover's content, made with it off the main thread; empty without a cover.
    const QString& artworkKey() const { return artworkKey_; }
    RepeatMode repeatMode() const { return queue_.repeatMode(); }
    bool shuffle() const { return queue_.shuffle(); }
    double volume() const { return volume_; }
    // In the language of this moment: the error is kept as a text of the tables with its arguments.
    std::optional<QString> lastError() const;
    const QList<Song>& queue() const { return queue_.songs(); }
    bool isTemporaryQueue() const { return queue_.isTemporary(); }

    void setRepeatMode(RepeatMode mode);
    void setShuffle(bool on);
    // Stored as given and applied to the audio; the views offer 0 to 1.
    void setVolume(double volume);
    // The library screen appends to a temporary queue; the current position is not adjusted.
    void setQueue(const QList<Song>& songs);

    // The list becomes the queue and `song` plays, also when the list does not hold it.
    void play(const Song& song, const QList<Song>& list);
    // The same for a temporary selection, whose songs can be removed one by one.
    void playTemporary(const Song& song, const QList<Song>& list);
    bool isCurrent(const Song& song) const;
    // The current song's display title, or the not-playing text.
    QString titleText() const;
    void removeFromQueue(const Song& song);
    void togglePlayPause();
    void previous();
    void next();
    void cycleRepeatMode();
    void seekToProgress(double fraction);
    void seekToTime(double seconds);
    // Stops and releases the audio; the song and the queue stay, and play/pause loads the song again.
    void stop();

    // The position as a fraction of the duration, 0 to 1.
    double progress() const;
    // Whether a song asked for is still on its way in (its file, lyrics or cover being read).
    bool isLoading() const { return !loads_.empty(); }
    // The audio's own position between the timer's ticks, for views that move smoothly.
    double liveCurrentTime() const override;

Q_SIGNALS:
    // currentSongChanged, isPlayingChanged, currentTimeChanged, durationChanged and lyricsChanged come
    // from PlaybackSource.
    void artworkDataChanged();
    void repeatModeChanged();
    void shuffleChanged();
    void volumeChanged();
    void lastErrorChanged();
    void queueChanged();
    void isTemporaryQueueChanged();

private:
    // What a song brings besides its audio, read on the worker.
    struct Extras {
        bool fileExists = false;
        std::optional<Lyrics> lyrics;
        std::optional<QByteArray> artwork;
        QString artworkKey;
    };
    // A song on its way in.
    struct Loading {
        Song song;
        QString path;
        bool autoplay = true;
        bool automatic = false;  // asked for by the end of a song, not by the user
        Extras extras;
    };
    static Extras readExtras(const Song& song, const QString& root, const QString& path);
    void settleLoad(AudioFilePlayer::Ticket ticket);

    void playList(const Song& song, const QList<Song>& list, bool temporary);
    void load(const Song& song, bool autoplay, bool automatic = false);
    void onExtras(AudioFilePlayer::Ticket ticket, Extras extras);
    void onReady(AudioFilePlayer::Ticket ticket, double duration);
    void onFailed(AudioFilePlayer::Ticket ticket, const PlaybackFailure& failure);
    // A song that could not be loaded, or broke while it played: when the end of a song had asked for it,
    // playback moves on past it, until every song of the queue failed in a row.
    void failedToPlay(bool automatic);
    void startTimer();
    void stopTimer();
    // After a failure, at the end of the list the position stays where it stopped.
    void advance(PlayQueue::Advance reason);
    // Playing stops; the position goes back to the start, or stays where a failure stopped the song.
    void endOfList(bool keepPosition = false);
    void onFinished(AudioFilePlayer::Ticket ticket);
    void onDecodeError(AudioFilePlayer::Ticket ticket, const std::optional<PlaybackFailure>& failure);

    void setCurrentSong(const std::optional<Song>& song);
    void setPlaying(bool playing);
    void setCurrentTime(double seconds);
    void setDuration(double seconds);
    void setLyrics(const std::optional<Lyrics>& lyrics);
    void setArtworkData(const std::optional<QByteArray>& data, const QString& key);
    void setLastError(const std::optional<LocalizedText>& error);
    void relocalize();

    MusicLibrary& library_;

    std::optional<Song> currentSong_;
    bool isPlaying_ = false;
    double currentTime_ = 0;
    double duration_ = 0;
    std::optional<Lyrics> lyrics_;
    std::optional<QByteArray> artworkData_;
    QString artworkKey_;
    double volume_ = 0.8;
    std::optional<LocalizedText> lastError_;
    PlayQueue queue_;

    std::unique_ptr<AudioFilePlayer> player_;        // one for the engine's life, fed one song after another
    std::unique_ptr<platform::SerialQueue> worker_;  // reads lyrics and covers
    AudioFilePlayer::Ticket lastTicket_ = 0;
    std::optional<AudioFilePlayer::Ticket> loadedTicket_;  // the song the file player holds; none is the empty state
    double loadedDuration_ = 0;
    std::map<AudioFilePlayer::Ticket, Loading> loads_;  // songs asked for, until they are in or failed
    bool endedWhileLoading_ = false;                    // the song so far ended while the next was on its way
    qsizetype failedInARow_ = 0;  // songs that failed since one last ended well or the user chose one
    QTimer timer_{this};          // runs only while playing
};
