/*
 * Adapts PlayerEngine, AppState and DesktopLyricsSwitch to the player bar's view. The constructor
 * sorts the sources' parameterless change signals into four notify groups: track, position,
 * controls and artwork. The getters then compute each property on read. Seeking is two-step:
 * scrubTo only records a fraction, and endScrub commits it. Volume actions pick their target from
 * the receiver's running state at each call.
 */
#include "screens/player_bar/PlayerBar.h"

#include "screens/shared/ArtworkProvider.h"

#include "core/AppState.h"
#include "core/Localized.h"
#include "core/TimeText.h"
#include "playback/engine/PlayerEngine.h"
#include "screens/shared/DesktopLyricsSwitch.h"

PlayerBar::PlayerBar(PlayerEngine& player, AppState& state, DesktopLyricsSwitch& desktopLyrics, QObject* parent)
    : QObject(parent), player_(player), state_(state), desktopLyrics_(desktopLyrics) {
    using Signal = void (PlayerEngine::*)();
    // The error shares trackChanged because subtitle and showsError both depend on it.
    for (Signal signal : std::initializer_list<Signal>{&PlayerEngine::currentSongChanged, &PlayerEngine::queueChanged,
                                                       &PlayerEngine::lastErrorChanged})
        connect(&player_, signal, this, &PlayerBar::trackChanged);
    for (Signal signal :
         std::initializer_list<Signal>{&PlayerEngine::currentTimeChanged, &PlayerEngine::durationChanged})
        connect(&player_, signal, this, &PlayerBar::positionChanged);
    for (Signal signal :
         std::initializer_list<Signal>{&PlayerEngine::isPlayingChanged, &PlayerEngine::repeatModeChanged,
                                       &PlayerEngine::shuffleChanged, &PlayerEngine::volumeChanged})
        connect(&player_, signal, this, &PlayerBar::controlsChanged);
    // The receiver's phase switches the volume controls between the two volumes.
    connect(&state_, &AppState::phaseChanged, this, &PlayerBar::controlsChanged);
    connect(&state_, &AppState::monitorVolumeChanged, this, &PlayerBar::controlsChanged);
    connect(&desktopLyrics_, &DesktopLyricsSwitch::isVisibleChanged, this, &PlayerBar::controlsChanged);
    // Published at construction, so the address is valid before any artwork change arrives.
    artworkSource_ = ArtworkProvider::publish(player_.artworkData(), player_.artworkKey());
    connect(&player_, &PlayerEngine::artworkDataChanged, this, [this] {
        artworkSource_ = ArtworkProvider::publish(player_.artworkData(), player_.artworkKey());
        Q_EMIT artworkChanged();
    });
}

void PlayerBar::openDesktopLyricsMenu(QPointF at) { desktopLyrics_.openMenu(at.toPoint()); }

QString PlayerBar::title() const { return player_.titleText(); }

QString PlayerBar::artist() const {
    const std::optional<Song> song = player_.currentSong();
    // Empty when no song is loaded; unlike the panel, the bar shows no placeholder.
    return song ? song->artist : QString();
}

bool PlayerBar::showsError() const { return player_.lastError().has_value(); }

// Example: after a failed load the error replaces the artist until lastError is cleared.
QString PlayerBar::subtitle() const { return player_.lastError().value_or(artist()); }

bool PlayerBar::canStep() const { return !player_.queue().isEmpty(); }
bool PlayerBar::canPlay() const { return player_.currentSong().has_value(); }

QString PlayerBar::playSymbol() const {
    // These strings are symbol names that the view resolves into icons.
    return player_.isPlaying() ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
}

QString PlayerBar::elapsedText() const { return minutesAndSeconds(player_.currentTime()); }
QString PlayerBar::totalText() const { return minutesAndSeconds(player_.duration()); }
double PlayerBar::progress() const { return scrub_.value_or(player_.progress()); }

bool PlayerBar::desktopLyricsVisible() const { return desktopLyrics_.isVisible(); }

QString PlayerBar::desktopLyricsSymbol() const { return desktopLyrics_.buttonSymbol(); }

QString PlayerBar::desktopLyricsHelp() const { return desktopLyrics_.buttonHelp(); }

QString PlayerBar::repeatSymbol() const {
    // Only the single-song mode gets its own symbol; any mode other than off is accented.
    return player_.repeatMode() == PlayerEngine::RepeatMode::one ? QStringLiteral("repeat.1")
                                                                 : QStringLiteral("repeat");
}

bool PlayerBar::repeatAccent() const { return player_.repeatMode() != PlayerEngine::RepeatMode::off; }
QString PlayerBar::repeatHelp() const { return PlayerEngine::label(player_.repeatMode()); }
bool PlayerBar::shuffle() const { return player_.shuffle(); }

QString PlayerBar::shuffleHelp() const {
    return localized(shuffle() ? QStringLiteral("player.shuffle_on") : QStringLiteral("player.shuffle_off"));
}

// The volume actions below choose between the two volumes with the same isRunning test.
double PlayerBar::volume() const { return state_.isRunning() ? state_.monitorVolume() : player_.volume(); }

QString PlayerBar::muteSymbol() const {
    return muted() ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill");
}

QString PlayerBar::muteHelp() const {
    return localized(muted() ? QStringLiteral("player.unmute") : QStringLiteral("player.mute"));
}

QString PlayerBar::volumeHelp() const {
    return localized(state_.isRunning() ? QStringLiteral("player.monitor_volume_tip")
                                        : QStringLiteral("player.playback_volume"));
}

void PlayerBar::previous() {
    // The guard makes a call a no-op when the queue is empty, even if the view fires it anyway.
    if (canStep()) player_.previous();
}

void PlayerBar::togglePlayPause() {
    if (canPlay()) player_.togglePlayPause();
}

void PlayerBar::next() {
    if (canStep()) player_.next();
}

void PlayerBar::scrubTo(double fraction) {
    // Only the shown progress changes; the player keeps its position until endScrub.
    scrub_ = fraction;
    Q_EMIT positionChanged();
}

void PlayerBar::endScrub() {
    // A release without a drag seeks nothing.
    if (!scrub_) return;
    const double fraction = *scrub_;
    // The scrub is cleared before seeking, so any position signal the seek raises reads the
    // player's progress rather than the dragged value.
    scrub_.reset();
    player_.seekToProgress(fraction);
    Q_EMIT positionChanged();
}

void PlayerBar::toggleDesktopLyrics() { desktopLyrics_.toggle(); }
void PlayerBar::cycleRepeatMode() { player_.cycleRepeatMode(); }
void PlayerBar::toggleShuffle() { player_.setShuffle(!player_.shuffle()); }

void PlayerBar::setVolume(double volume) {
    // The monitor volume goes through the user setter, which the volume-edit protocol in AppState
    // relies on.
    if (state_.isRunning())
        state_.setMonitorVolumeFromUser(volume);
    else
        player_.setVolume(volume);
}

void PlayerBar::toggleMute() {
    const double current = volume();
    // Any volume at or below 0.001 counts as muted, matching muted().
    if (current <= 0.001) {
        // Example: muting at 0.5 stores 0.5, and unmuting restores it. If no usable volume was
        // stored, 0.8 is used. lastVolume_ is shared by both volumes, so unmuting restores the
        // last muted level, whichever volume it came from.
        setVolume(lastVolume_ > 0.001 ? lastVolume_ : 0.8);
    } else {
        lastVolume_ = current;
        setVolume(0);
    }
    // Emitted even when setVolume changed nothing, so muted and its symbol refresh in every case.
    Q_EMIT controlsChanged();
}

void PlayerBar::beginVolumeDrag() {
    // The player's own volume needs no edit protocol, so a drag begun while the receiver is
    // stopped opens none.
    if (!state_.isRunning()) return;
    state_.beginVolumeEdit();
    // Remembered so endVolumeDrag closes only the edit that was actually opened.
    editingMonitorVolume_ = true;
}

// Each move picks its target again, so a drag that outlasts the receiver moves the player's volume
// from then on.
void PlayerBar::moveVolume(double volume) { setVolume(volume); }

// An edit begun while the receiver ran is always ended, even when the receiver stopped during the drag:
// otherwise the state would hold back every sender volume of the next run.
void PlayerBar::endVolumeDrag() {
    if (!editingMonitorVolume_) return;
    editingMonitorVolume_ = false;
    state_.endVolumeEdit();
}
