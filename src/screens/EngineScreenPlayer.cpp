/*
 * Adapts the application's PlayerEngine to the ScreenPlayer interface that the screens are written
 * against. The constructor forwards the engine's change signals to the ScreenPlayer signals of the
 * same name. Each getter then reads the engine at the moment of the call, and each operation is
 * passed on unchanged. The adapter keeps no state of its own beyond the engine reference, so what
 * the screens see is always the engine's present value.
 */
#include "screens/EngineScreenPlayer.h"

#include "playback/PlayerEngine.h"

// Each line connects a signal to a signal, so no slot code is needed here: when the engine emits,
// Qt emits the matching ScreenPlayer signal on this object. This object is the receiver, so the
// connections end when it is destroyed. An engine signal not listed here never reaches the
// screens.
EngineScreenPlayer::EngineScreenPlayer(PlayerEngine& engine, QObject* parent) : ScreenPlayer(parent), engine_(engine) {
    connect(&engine_, &PlayerEngine::currentSongChanged, this, &ScreenPlayer::currentSongChanged);
    connect(&engine_, &PlayerEngine::isPlayingChanged, this, &ScreenPlayer::isPlayingChanged);
    connect(&engine_, &PlayerEngine::currentTimeChanged, this, &ScreenPlayer::currentTimeChanged);
    connect(&engine_, &PlayerEngine::durationChanged, this, &ScreenPlayer::durationChanged);
    connect(&engine_, &PlayerEngine::artworkDataChanged, this, &ScreenPlayer::artworkDataChanged);
    connect(&engine_, &PlayerEngine::repeatModeChanged, this, &ScreenPlayer::repeatModeChanged);
    connect(&engine_, &PlayerEngine::shuffleChanged, this, &ScreenPlayer::shuffleChanged);
    connect(&engine_, &PlayerEngine::volumeChanged, this, &ScreenPlayer::volumeChanged);
    connect(&engine_, &PlayerEngine::queueChanged, this, &ScreenPlayer::queueChanged);
    connect(&engine_, &PlayerEngine::isTemporaryQueueChanged, this, &ScreenPlayer::isTemporaryQueueChanged);
    connect(&engine_, &PlayerEngine::lyricsChanged, this, &ScreenPlayer::lyricsChanged);
}

// Nothing is cached. Each read goes to the engine, so it matches the state the last forwarded
// signal announced.
std::optional<Song> EngineScreenPlayer::currentSong() const { return engine_.currentSong(); }
bool EngineScreenPlayer::isPlaying() const { return engine_.isPlaying(); }
double EngineScreenPlayer::currentTime() const { return engine_.currentTime(); }
double EngineScreenPlayer::duration() const { return engine_.duration(); }
double EngineScreenPlayer::progress() const { return engine_.progress(); }
std::optional<QByteArray> EngineScreenPlayer::artworkData() const { return engine_.artworkData(); }

// The engine's mode and ScreenPlayer's mode are separate enums, so they are mapped case by case.
// The return after the switch gives off for any value outside the three named ones.
ScreenPlayer::RepeatMode EngineScreenPlayer::repeatMode() const {
    switch (engine_.repeatMode()) {
    case PlayerEngine::RepeatMode::off: return RepeatMode::off;
    case PlayerEngine::RepeatMode::all: return RepeatMode::all;
    case PlayerEngine::RepeatMode::one: return RepeatMode::one;
    }
    return RepeatMode::off;
}

// The label comes from the engine's own labelling of its mode, not from the mapped ScreenPlayer
// value.
QString EngineScreenPlayer::repeatModeLabel() const { return PlayerEngine::label(engine_.repeatMode()); }
bool EngineScreenPlayer::shuffle() const { return engine_.shuffle(); }
double EngineScreenPlayer::volume() const { return engine_.volume(); }
QList<Song> EngineScreenPlayer::queue() const { return engine_.queue(); }
bool EngineScreenPlayer::isTemporaryQueue() const { return engine_.isTemporaryQueue(); }
std::optional<Lyrics> EngineScreenPlayer::lyrics() const { return engine_.lyrics(); }
double EngineScreenPlayer::liveCurrentTime() const { return engine_.liveCurrentTime(); }

// Commands return nothing. Their effects reach the screens only through the engine's change
// signals that the constructor forwards.
void EngineScreenPlayer::play(const Song& song, const QList<Song>& list) { engine_.play(song, list); }
void EngineScreenPlayer::playTemporary(const Song& song, const QList<Song>& list) { engine_.playTemporary(song, list); }
void EngineScreenPlayer::removeFromQueue(const Song& song) { engine_.removeFromQueue(song); }
void EngineScreenPlayer::setQueue(const QList<Song>& queue) { engine_.setQueue(queue); }
void EngineScreenPlayer::togglePlayPause() { engine_.togglePlayPause(); }
void EngineScreenPlayer::previous() { engine_.previous(); }
void EngineScreenPlayer::next() { engine_.next(); }
void EngineScreenPlayer::cycleRepeatMode() { engine_.cycleRepeatMode(); }
void EngineScreenPlayer::setShuffle(bool on) { engine_.setShuffle(on); }
void EngineScreenPlayer::setVolume(double volume) { engine_.setVolume(volume); }
void EngineScreenPlayer::seekToProgress(double progress) { engine_.seekToProgress(progress); }
void EngineScreenPlayer::seekToTime(double seconds) { engine_.seekToTime(seconds); }
