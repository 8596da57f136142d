/*
 * Declares a PlaybackSource that answers every question from a PlayerEngine it holds by reference.
 */
#pragma once

#include "playback/PlaybackSource.h"

class PlayerEngine;

// The application's one player as the lyrics displays read it.
class EnginePlaybackSource : public PlaybackSource {
    Q_OBJECT

public:
    explicit EnginePlaybackSource(PlayerEngine& engine, QObject* parent = nullptr);

    std::optional<Song> currentSong() const override;
    double currentTime() const override;
    double duration() const override;
    std::optional<Lyrics> lyrics() const override;
    bool isPlaying() const override;
    double liveCurrentTime() const override;

private:
    // Not owned: the engine must outlive this source.
    PlayerEngine& engine_;
};
