#pragma once

#include "playback/engine/PlaybackSource.h"

class AppState;

// The track being recorded, seen as the lyrics views see a player: its lyrics, its elapsed time (the
// published and the live position alike) and its length. A recording always plays and has no song.
class LiveTrackPlayback : public PlaybackSource {
    Q_OBJECT

public:
    explicit LiveTrackPlayback(const AppState& state, QObject* parent = nullptr);

    std::optional<Song> currentSong() const override { return std::nullopt; }
    double currentTime() const override;
    double duration() const override;
    std::optional<Lyrics> lyrics() const override;
    bool isPlaying() const override { return true; }
    double liveCurrentTime() const override { return currentTime(); }

private:
    const AppState& state_;
};
