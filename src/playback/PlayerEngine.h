#pragma once

#include "core/Lyrics.h"
#include "library/Song.h"
#include "playback/AudioFilePlayer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class MusicLibrary;

// Plays library songs, one at a time, from a play queue: previous and next, shuffle, three repeat
// modes, a volume, seeking, and a position refreshed four times a second while playing. A loaded song
// also publishes its lyrics (its ".lrc" sidecar) and its cached cover.
//
// Every operation is called on the main thread, and every published field changes there only. Fields
// that may be absent reach QML as a QVariant that is undefined when absent.
class PlayerEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant currentSong READ currentSongValue NOTIFY currentSongChanged)  // a Song
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QVariant lyrics READ lyricsValue NOTIFY lyricsChanged)                 // a Lyrics
    Q_PROPERTY(QVariant artworkData READ artworkDataValue NOTIFY artworkDataChanged)  // a QByteArray
    Q_PROPERTY(RepeatMode repeatMode READ repeatMode WRITE setRepeatMode NOTIFY repeatModeChanged)
    Q_PROPERTY(bool shuffle READ shuffle WRITE setShuffle NOTIFY shuffleChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)        // a QString
    Q_PROPERTY(QList<Song> queue READ queue WRITE setQueue NOTIFY queueChanged)
    Q_PROPERTY(bool isTemporaryQueue READ isTemporaryQueue NOTIFY isTemporaryQueueChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    enum class RepeatMode { off, all, one };
    Q_ENUM(RepeatMode)

    explicit PlayerEngine(MusicLibrary& library, QObject* parent = nullptr);
    // With another file player in place of the FFmpeg one (tests script it).
    PlayerEngine(MusicLibrary& library, AudioFileOpener openFile, QObject* parent = nullptr);
    ~PlayerEngine() override;

    // The repeat modes in their cycle order, their stored names ("off", "all", "one") and labels.
    static QList<RepeatMode> allRepeatModes();
    static QString rawValue(RepeatMode mode);
    Q_INVOKABLE static QString label(RepeatMode mode);  // looked up on every call

    const std::optional<Song>& currentSong() const { return currentSong_; }
    bool isPlaying() const { return isPlaying_; }
    double currentTime() const { return currentTime_; }
    double duration() const { return duration_; }
    const std::optional<Lyrics>& lyrics() const { return lyrics_; }
    const std::optional<QByteArray>& artworkData() const { return artworkData_; }
    RepeatMode repeatMode() const { return repeatMode_; }
    bool shuffle() const { return shuffle_; }
    double volume() const { return volume_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    const QList<Song>& queue() const { return queue_; }
    bool isTemporaryQueue() const { return isTemporaryQueue_; }

    void setRepeatMode(RepeatMode mode);
    void setShuffle(bool on);
    // Stored as given and applied to the audio; the views offer 0 to 1.
    void setVolume(double volume);
    // The library screen appends to a temporary queue; the current position is not adjusted.
    void setQueue(const QList<Song>& songs);

    // The list becomes the queue and `song` plays, also when the list does not hold it.
    Q_INVOKABLE void play(const Song& song, const QList<Song>& list);
    // The same for a temporary selection, whose songs can be removed one by one.
    Q_INVOKABLE void playTemporary(const Song& song, const QList<Song>& list);
    Q_INVOKABLE bool isCurrent(const Song& song) const;
    Q_INVOKABLE void removeFromQueue(const Song& song);
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    Q_INVOKABLE void cycleRepeatMode();
    Q_INVOKABLE void seekToProgress(double fraction);
    Q_INVOKABLE void seekToTime(double seconds);
    // Stops and releases the audio; the song and the queue stay, and play/pause loads the song again.
    Q_INVOKABLE void stop();

    // The position as a fraction of the duration, 0 to 1.
    double progress() const;
    // The audio's own position between the timer's ticks, for views that move smoothly.
    Q_INVOKABLE double liveCurrentTime() const;

    // "m:ss" of whole minutes and seconds ("0:05", "75:00"); "0:00" for negative or non-finite values.
    Q_INVOKABLE static QString timeText(double seconds);

Q_SIGNALS:
    void currentSongChanged();
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void lyricsChanged();
    void artworkDataChanged();
    void repeatModeChanged();
    void shuffleChanged();
    void volumeChanged();
    void lastErrorChanged();
    void queueChanged();
    void isTemporaryQueueChanged();
    void progressChanged();

private:
    void playList(const Song& song, const QList<Song>& list, bool temporary);
    void load(const Song& song, bool autoplay);
    void loadAt(qsizetype position);
    void startTimer();
    void stopTimer();
    void advance(bool automatic);
    void endOfList();
    qsizetype randomIndex() const;
    void onFinished(std::uint64_t generation);
    void onDecodeError(std::uint64_t generation, const std::optional<QString>& description);

    void setCurrentSong(const std::optional<Song>& song);
    void setPlaying(bool playing);
    void setCurrentTime(double seconds);
    void setDuration(double seconds);
    void setLyrics(const std::optional<Lyrics>& lyrics);
    void setArtworkData(const std::optional<QByteArray>& data);
    void setLastError(const std::optional<QString>& error);
    void setTemporaryQueue(bool temporary);

    QVariant currentSongValue() const;
    QVariant lyricsValue() const;
    QVariant artworkDataValue() const;
    QVariant lastErrorValue() const;

    MusicLibrary& library_;
    const AudioFileOpener openFile_;

    std::optional<Song> currentSong_;
    bool isPlaying_ = false;
    double currentTime_ = 0;
    double duration_ = 0;
    std::optional<Lyrics> lyrics_;
    std::optional<QByteArray> artworkData_;
    RepeatMode repeatMode_ = RepeatMode::all;
    bool shuffle_ = false;
    double volume_ = 0.8;
    std::optional<QString> lastError_;
    QList<Song> queue_;
    bool isTemporaryQueue_ = false;

    std::unique_ptr<AudioFilePlayer> player_;
    std::uint64_t generation_ = 0;  // tells the current player's callbacks from those of a released one
    qsizetype index_ = -1;
    QTimer timer_{this};  // runs only while playing
};
