/*
 * Adapts AppState's current-track fields to the PlaybackSource interface. The constructor relays
 * AppState's three change signals as PlaybackSource's own, and each getter reads AppState on every
 * call.
 */
#include "screens/record/LiveTrackPlayback.h"

#include "core/AppState.h"

LiveTrackPlayback::LiveTrackPlayback(const AppState& state, QObject* parent) : PlaybackSource(parent), state_(state) {
    // Only the signals are relayed; the values are never copied, so AppState stays the only store.
    connect(&state, &AppState::currentTrackElapsedChanged, this, &PlaybackSource::currentTimeChanged);
    connect(&state, &AppState::currentTrackDurationChanged, this, &PlaybackSource::durationChanged);
    connect(&state, &AppState::currentTrackLyricsChanged, this, &PlaybackSource::lyricsChanged);
}

double LiveTrackPlayback::currentTime() const { return state_.currentTrackElapsed(); }

double LiveTrackPlayback::duration() const { return state_.currentTrackDuration(); }

std::optional<Lyrics> LiveTrackPlayback::lyrics() const { return state_.currentTrackLyrics(); }
