#pragma once

#include "playback/engine/PlaybackSource.h"

#include <utility>

// A player a test sets by hand; every setter announces its change like the real one.
class FakePlayback : public PlaybackSource {
public:
    std::optional<Song> currentSong() const override { return song_; }
    double currentTime() const override { return time_; }
    double duration() const override { return duration_; }
    std::optional<Lyrics> lyrics() const override { return lyrics_; }
    bool isPlaying() const override { return playing_; }
    double liveCurrentTime() const override { return liveTime_.value_or(time_); }

    void setSong(std::optional<Song> song) { song_ = std::move(song); Q_EMIT currentSongChanged(); }
    void setTime(double seconds) { time_ = seconds; Q_EMIT currentTimeChanged(); }
    void setDuration(double seconds) { duration_ = seconds; Q_EMIT durationChanged(); }
    void setLyrics(std::optional<Lyrics> lyrics) { lyrics_ = std::move(lyrics); Q_EMIT lyricsChanged(); }
    void setPlaying(bool playing) { playing_ = playing; Q_EMIT isPlayingChanged(); }
    // The live position, when it should differ from the published one.
    void setLiveTime(std::optional<double> seconds) { liveTime_ = seconds; }

private:
    std::optional<Song> song_;
    double time_ = 0;
    double duration_ = 0;
    std::optional<Lyrics> lyrics_;
    bool playing_ = false;
    std::optional<double> liveTime_;
};

// Synchronised lyrics with a line every `step` seconds from `first`, texts "Line 0", "Line 1"...
inline Lyrics timedLyrics(int count, double first = 1, double step = 4) {
    Lyrics lyrics;
    lyrics.isSynced = true;
    for (int i = 0; i < count; ++i) lyrics.lines.push_back({QUuid::createUuid(), first + step * i, QStringLiteral("Line %1").arg(i)});
    return lyrics;
}
