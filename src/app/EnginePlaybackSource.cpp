/*
 * Adapts the player engine to the PlaybackSource interface that the lyrics displays read. The
 * constructor forwards each of the engine's five change signals as the matching PlaybackSource
 * signal, and every getter asks the engine at the moment it is called, so nothing is cached here
 * and the displays never hold the engine itself.
 */
#include "app/EnginePlaybackSource.h"

#include "playback/PlayerEngine.h"

EnginePlaybackSource::EnginePlaybackSource(PlayerEngine& engine, QObject* parent)
    : PlaybackSource(parent), engine_(engine) {
    // Connecting a signal to a signal re-emits the source's signal each time the engine's fires;
    // this object is the receiver context, so the forwarding ends when it is destroyed.
    connect(&engine_, &PlayerEngine::currentSongChanged, this, &PlaybackSource::currentSongChanged);
    connect(&engine_, &PlayerEngine::currentTimeChanged, this, &PlaybackSource::currentTimeChanged);
    connect(&engine_, &PlayerEngine::durationChanged, this, &PlaybackSource::durationChanged);
    connect(&engine_, &PlayerEngine::lyricsChanged, this, &PlaybackSource::lyricsChanged);
    connect(&engine_, &PlayerEngine::isPlayingChanged, this, &PlaybackSource::isPlayingChanged);
}

std::optional<Song> EnginePlaybackSource::currentSong() const { return engine_.currentSong(); }
double EnginePlaybackSource::currentTime() const { return engine_.currentTime(); }
double EnginePlaybackSource::duration() const { return engine_.duration(); }
std::optional<Lyrics> EnginePlaybackSource::lyrics() const { return engine_.lyrics(); }
bool EnginePlaybackSource::isPlaying() const { return engine_.isPlaying(); }
double EnginePlaybackSource::liveCurrentTime() const { return engine_.liveCurrentTime(); }
