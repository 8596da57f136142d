/*
 * Holds the receiver's observable state for the screens. Each setter stores its value and emits
 * that field's change signal, and the elapsed and duration setters also emit trackProgressChanged
 * so the derived progress refreshes. The status message and last error are kept as LocalizedText,
 * so a language switch re-emits their signals only when they come from the tables. The monitor
 * switch and volume are mirrored into atomics on every set, which is how the audio thread reads
 * them. The volume-edit methods send user drags to the sender through sendVolumeToSource_ and hold
 * sender volumes that arrive mid-drag until release.
 */
#include "core/AppState.h"

#include "core/AppPaths.h"
#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "core/TimeText.h"

#include <cmath>
#include <cstdint>

namespace {

const QString defaultHintKey = QStringLiteral("status.default_hint");

// Strictly greater: 0.5 against 0.5004 differs by 0.0004, so it is no change. A not-a-number
// difference also compares false, so it counts as unchanged.
bool changedEnough(double a, double b) { return std::abs(a - b) > AppState::volumeThreshold; }

}  // namespace

// The message starts as the keyed default hint, so it follows language switches. The output folder
// is computed once here from libraryRoot.
AppState::AppState(QObject* parent)
    : QObject(parent),
      message_(LocalizedText::fromKey(defaultHintKey)),
      outputDir_(AppPaths::libraryRoot() + QStringLiteral("/Recordings")) {
    // The context object ends the connection with this state, so the handler never outlives it.
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, &AppState::relocalize);
}

QString AppState::label(Phase phase) {
    switch (phase) {
    case Phase::idle: return localized(QStringLiteral("status.phase.idle"));
    case Phase::starting: return localized(QStringLiteral("status.phase.starting"));
    case Phase::running: return localized(QStringLiteral("status.phase.running"));
    case Phase::stopping: return localized(QStringLiteral("status.phase.stopping"));
    }
    // Reached only for a value outside the enum; gives an empty label.
    return {};
}

// The texts of the tables read anew; plain texts have no other language.
void AppState::relocalize() {
    // A plain message or error keeps its text, so only keyed ones need their screens redrawn.
    if (message_.isKeyed()) Q_EMIT messageChanged();
    if (lastError_ && lastError_->isKeyed()) Q_EMIT lastErrorChanged();
}

void AppState::setPhase(Phase phase) {
    phase_ = phase;
    Q_EMIT phaseChanged();
}

void AppState::setMessage(const QString& message) {
    message_ = LocalizedText::plain(message);
    Q_EMIT messageChanged();
}

void AppState::setMessageKey(const QString& key, const QVariantList& arguments) {
    message_ = LocalizedText::fromKey(key, arguments);
    Q_EMIT messageChanged();
}

std::optional<QString> AppState::lastError() const {
    return lastError_ ? std::optional<QString>(lastError_->text()) : std::nullopt;
}

void AppState::setLastError(const std::optional<QString>& error) {
    lastError_ = error ? std::optional<LocalizedText>(LocalizedText::plain(*error)) : std::nullopt;
    Q_EMIT lastErrorChanged();
}

void AppState::setLastError(const LocalizedText& error) {
    lastError_ = error;
    Q_EMIT lastErrorChanged();
}

void AppState::setSelectedTab(MainTab tab) {
    selectedTab_ = tab;
    Q_EMIT selectedTabChanged();
}

void AppState::setMonitorPlayback(bool on) {
    monitorPlayback_ = on;
    // Relaxed order: each copy is read on its own, so a snapshot may pair a new switch with an
    // older volume.
    monitorPlaybackCopy_.store(on, std::memory_order_relaxed);
    Q_EMIT monitorPlaybackChanged();
}

void AppState::setCurrentTrackName(const QString& name) {
    currentTrackName_ = name;
    Q_EMIT currentTrackNameChanged();
}

void AppState::setCurrentTrackElapsed(double seconds) {
    currentTrackElapsed_ = seconds;
    Q_EMIT currentTrackElapsedChanged();
    Q_EMIT trackProgressChanged();
}

void AppState::setCurrentTrackDuration(double seconds) {
    currentTrackDuration_ = seconds;
    Q_EMIT currentTrackDurationChanged();
    Q_EMIT trackProgressChanged();
}

void AppState::setRecordedSeconds(double seconds) {
    recordedSeconds_ = seconds;
    Q_EMIT recordedSecondsChanged();
}

void AppState::setSavedCount(int count) {
    savedCount_ = count;
    Q_EMIT savedCountChanged();
}

void AppState::setMonitorVolume(double volume) {
    monitorVolume_ = volume;
    // The audio-thread copy is narrowed to float.
    monitorVolumeCopy_.store(static_cast<float>(volume), std::memory_order_relaxed);
    Q_EMIT monitorVolumeChanged();
}

// No signal: this field and the pending volume are never published.
void AppState::setEditingVolume(bool editing) { isEditingVolume_ = editing; }

void AppState::setPendingSourceVolume(std::optional<double> volume) { pendingSourceVolume_ = volume; }

void AppState::setCurrentTrackArtist(const QString& artist) {
    currentTrackArtist_ = artist;
    Q_EMIT currentTrackArtistChanged();
}

void AppState::setCurrentTrackTitle(const QString& title) {
    currentTrackTitle_ = title;
    Q_EMIT currentTrackTitleChanged();
}

void AppState::setCurrentTrackAlbum(const QString& album) {
    currentTrackAlbum_ = album;
    Q_EMIT currentTrackAlbumChanged();
}

void AppState::setCurrentTrackArtwork(const std::optional<QByteArray>& artwork) {
    currentTrackArtwork_ = artwork;
    Q_EMIT currentTrackArtworkChanged();
}

void AppState::setCurrentTrackLyrics(const std::optional<Lyrics>& lyrics) {
    currentTrackLyrics_ = lyrics;
    Q_EMIT currentTrackLyricsChanged();
}

void AppState::setRemoteControlReady(bool ready) {
    remoteControlReady_ = ready;
    Q_EMIT remoteControlReadyChanged();
}

double AppState::trackProgress() const {
    // Also catches a negative or not-a-number duration. Example: elapsed 90 of duration 60 gives
    // 1.5, which is clamped to 1; elapsed -5 gives a negative ratio, which becomes 0.
    if (!(currentTrackDuration_ > 0)) return 0;
    const double progress = currentTrackElapsed_ / currentTrackDuration_;
    if (!(progress >= 0)) return 0;  // also not-a-number
    return progress > 1 ? 1 : progress;
}

QString AppState::trackProgressText() const {
    // Without a known duration, neither part of the progress text is shown.
    if (!(currentTrackDuration_ > 0)) return QStringLiteral("--:--");
    return minutesAndSeconds(currentTrackElapsed_) + QStringLiteral(" / ") + minutesAndSeconds(currentTrackDuration_);
}

QString AppState::recordedTimeText() const { return minutesAndSeconds(recordedSeconds_); }

void AppState::beginVolumeEdit() {
    isEditingVolume_ = true;
    // Drops any volume left from before, so only one arriving during this drag is applied at
    // release.
    pendingSourceVolume_.reset();
}

void AppState::setMonitorVolumeFromUser(double volume) {
    // Example: 1.2 clamps to 1.0; if the monitor is already at 1.0, nothing is set and the sender
    // is not called. Not-a-number passes the clamp but then fails changedEnough, so it is ignored.
    const double clamped = clampVolume(volume);
    if (!changedEnough(clamped, monitorVolume_)) return;
    setMonitorVolume(clamped);
    // Only when the receiver controller has installed a sender.
    if (sendVolumeToSource_) sendVolumeToSource_(clamped);
}

void AppState::applySourceVolume(double volume) {
    // While dragging, each new sender volume overwrites the one held before, so only the latest is
    // applied at release.
    if (isEditingVolume_)
        pendingSourceVolume_ = volume;
    else if (changedEnough(volume, monitorVolume_))
        setMonitorVolume(volume);
}

void AppState::endVolumeEdit() {
    isEditingVolume_ = false;
    // Nothing arrived during the drag, so the user's own value stays.
    if (!pendingSourceVolume_) return;
    const double held = *pendingSourceVolume_;
    pendingSourceVolume_.reset();
    if (changedEnough(held, monitorVolume_)) setMonitorVolume(held);  // the sender's own value: not echoed back
}
