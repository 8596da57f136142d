/*
 * Presents AppState to the record screen. The constructor relays AppState's parameterless change
 * signals into five notify groups, and the getters read AppState live. Actions go to AppState or
 * to the two callbacks the screen was given. The live lyrics come from a LiveTrackPlayback over
 * the same state, feeding a LyricsFlowModel.
 */
#include "screens/record/RecordScreen.h"

#include "core/AppState.h"
#include "core/Localized.h"
#include "screens/shared/ArtworkProvider.h"

RecordScreen::RecordScreen(AppState& state, std::function<void()> onToggle, std::function<void()> onOpenOutput,
                           QObject* parent)
    : QObject(parent),
      state_(state),
      onToggle_(std::move(onToggle)),
      onOpenOutput_(std::move(onOpenOutput)),
      liveTrack_(state),
      lyrics_(liveTrack_),
      texts_(lookUpTexts(textTable())) {
    // Connects each listed parameterless AppState signal to one of this screen's group signals.
    const auto forward = [this](std::initializer_list<void (AppState::*)()> signals, void (RecordScreen::*group)()) {
        for (auto signal : signals) connect(&state_, signal, this, group);
    };
    forward({&AppState::phaseChanged, &AppState::lastErrorChanged, &AppState::messageChanged},
            &RecordScreen::statusChanged);
    forward({&AppState::currentTrackNameChanged, &AppState::currentTrackTitleChanged,
             &AppState::currentTrackArtistChanged, &AppState::currentTrackAlbumChanged},
            &RecordScreen::trackChanged);
    forward({&AppState::trackProgressChanged, &AppState::recordedSecondsChanged, &AppState::savedCountChanged},
            &RecordScreen::positionChanged);
    forward({&AppState::remoteControlReadyChanged, &AppState::monitorPlaybackChanged, &AppState::monitorVolumeChanged},
            &RecordScreen::controlsChanged);
    // The artwork is republished rather than relayed, because the view needs an address and not
    // raw bytes.
    connect(&state_, &AppState::currentTrackArtworkChanged, this, &RecordScreen::updateArtwork);

    // The live lyrics follow the recording: never seekable.
    lyrics_.setStyle(LyricStyle::panel());
    lyrics_.setOnSeek({});
    lyrics_.setEmptyHint(localized(QStringLiteral("record.lyrics_hint")));
    // Called once now so artwork holds the current cover before the view's first read.
    updateArtwork();
}

const ScreenTextTable& RecordScreen::textTable() {
    static const ScreenTextTable table = {
        {QStringLiteral("title"), QStringLiteral("record.title")},
        {QStringLiteral("status"), QStringLiteral("record.status")},
        {QStringLiteral("track"), QStringLiteral("record.track")},
        {QStringLiteral("progress"), QStringLiteral("record.progress")},
        {QStringLiteral("duration"), QStringLiteral("record.duration")},
        {QStringLiteral("saved"), QStringLiteral("record.saved")},
        {QStringLiteral("remoteControl"), QStringLiteral("record.remote_control")},
        {QStringLiteral("option"), QStringLiteral("record.option")},
        {QStringLiteral("playLocal"), QStringLiteral("record.toggle_play_local")},
        {QStringLiteral("monitorVolume"), QStringLiteral("record.monitor_volume")},
        {QStringLiteral("outputDir"), QStringLiteral("record.output_dir")},
        {QStringLiteral("openButton"), QStringLiteral("record.open_button")},
        {QStringLiteral("hintStream"), QStringLiteral("record.hint_stream")},
        {QStringLiteral("playing"), QStringLiteral("record.playing")},
        {QStringLiteral("previous"), QStringLiteral("remote.previous")},
        {QStringLiteral("playPause"), QStringLiteral("remote.play_pause")},
        {QStringLiteral("next"), QStringLiteral("remote.next")},
    };
    return table;
}

// Only the running phase lights the dot; starting and stopping do not.
bool RecordScreen::dotGreen() const { return state_.phase() == AppState::Phase::running; }
QString RecordScreen::phaseText() const { return AppState::label(state_.phase()); }
bool RecordScreen::hasError() const { return state_.lastError().has_value(); }
QString RecordScreen::errorText() const { return state_.lastError().value_or(QString()); }

QString RecordScreen::trackRowText() const {
    const QString name = state_.currentTrackName();
    // Falls back to the no-track text when the track name is empty.
    return name.isEmpty() ? localized(QStringLiteral("record.no_track_info")) : name;
}

QString RecordScreen::progressText() const { return state_.trackProgressText(); }
double RecordScreen::progress() const { return state_.trackProgress(); }
QString RecordScreen::recordedTimeText() const { return state_.recordedTimeText(); }
// The saved count is passed to the record.saved_count text as its argument.
QString RecordScreen::savedText() const { return localized(QStringLiteral("record.saved_count"), state_.savedCount()); }
bool RecordScreen::remoteEnabled() const { return state_.remoteControlReady(); }

QString RecordScreen::remoteStatusText() const {
    return localized(state_.remoteControlReady() ? QStringLiteral("record.remote_connected")
                                                 : QStringLiteral("record.remote_waiting"));
}

bool RecordScreen::monitorPlayback() const { return state_.monitorPlayback(); }
void RecordScreen::setMonitorPlayback(bool on) { state_.setMonitorPlayback(on); }
double RecordScreen::monitorVolume() const { return state_.monitorVolume(); }
QString RecordScreen::outputDir() const { return state_.outputDir(); }
QString RecordScreen::message() const { return state_.message(); }

QString RecordScreen::toggleTitle() const {
    return localized(state_.isRunning() ? QStringLiteral("record.stop") : QStringLiteral("record.start"));
}

bool RecordScreen::toggleEnabled() const {
    const AppState::Phase phase = state_.phase();
    // The button is disabled in the two transitional phases; every other phase allows it.
    return phase != AppState::Phase::starting && phase != AppState::Phase::stopping;
}

QString RecordScreen::titleText() const {
    // Example: with an empty title and the name "A", "A" is shown; with both empty, the no-track
    // text is shown.
    if (!state_.currentTrackTitle().isEmpty()) return state_.currentTrackTitle();
    if (!state_.currentTrackName().isEmpty()) return state_.currentTrackName();
    return localized(QStringLiteral("record.no_track_info"));
}

QString RecordScreen::artistText() const {
    const QString artist = state_.currentTrackArtist();
    return artist.isEmpty() ? localized(QStringLiteral("common.placeholder")) : artist;
}

QString RecordScreen::albumText() const { return state_.currentTrackAlbum(); }

void RecordScreen::toggle() {
    // Repeats the enabled test, so a Return key press during a transition does nothing; an empty
    // callback is skipped too.
    if (toggleEnabled() && onToggle_) onToggle_();
}

void RecordScreen::openOutput() {
    if (onOpenOutput_) onOpenOutput_();
}

void RecordScreen::sendRemote(int command) {
    // Out-of-range commands are dropped, such as 3 or -1. So is any command sent before the remote
    // control is ready or before a send function is installed.
    if (command < 0 || command > 2 || !state_.remoteControlReady() || !state_.sendRemoteCommand()) return;
    state_.sendRemoteCommand()(static_cast<RemoteCommand>(command));
}

// Unlike the player bar, these always write the monitor volume. No pairing is tracked here; each
// call goes straight to AppState.
void RecordScreen::beginVolumeDrag() { state_.beginVolumeEdit(); }
void RecordScreen::moveVolume(double volume) { state_.setMonitorVolumeFromUser(volume); }
void RecordScreen::endVolumeDrag() { state_.endVolumeEdit(); }

void RecordScreen::updateArtwork() {
    const QString url = ArtworkProvider::publish(state_.currentTrackArtwork());
    // An unchanged address emits nothing, so the view does not reload the same cover.
    if (url == artwork_) return;
    artwork_ = url;
    Q_EMIT artworkChanged();
}
