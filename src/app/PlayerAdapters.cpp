/*
 * Adapters that present the application's one PlayerEngine, its desktop-lyrics controller and its
 * AppleMusicExporter through the abstract interfaces the screens and lyrics displays depend on.
 * Each constructor forwards the wrapped object's change signals to the interface's matching
 * signals. Each getter or command then calls straight through, so an adapter holds no state beyond
 * its reference, and the wrapped object must outlive it. Only two methods do more than forward:
 * the export summary, copied field by field into the interface's own type, and openSettings, which
 * makes and reveals the collection folder.
 */
#include "app/PlayerAdapters.h"

#include "app/FolderReveal.h"
#include "export/AppleMusicBridge.h"
#include "export/AppleMusicExporter.h"
#include "playback/DesktopLyricsSettings.h"
#include "playback/DesktopLyricsWindowController.h"
#include "playback/PlayerEngine.h"

#include <QDir>

EnginePlaybackSource::EnginePlaybackSource(PlayerEngine& engine, QObject* parent)
    : PlaybackSource(parent), engine_(engine) {
    // These are signal-to-signal connections: the interface emits whenever the engine does, with
    // the same arguments, so a listener on PlaybackSource sees every engine change without knowing
    // the engine.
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
}

std::optional<Song> EngineScreenPlayer::currentSong() const { return engine_.currentSong(); }
bool EngineScreenPlayer::isPlaying() const { return engine_.isPlaying(); }
double EngineScreenPlayer::currentTime() const { return engine_.currentTime(); }
double EngineScreenPlayer::duration() const { return engine_.duration(); }
double EngineScreenPlayer::progress() const { return engine_.progress(); }
std::optional<QByteArray> EngineScreenPlayer::artworkData() const { return engine_.artworkData(); }

ScreenPlayer::RepeatMode EngineScreenPlayer::repeatMode() const {
    // The mode is converted through its integer value. This is right only while
    // ScreenPlayer::RepeatMode and the engine's mode list their values in the same order;
    // reordering one side alone maps modes to the wrong ones without any error.
    return static_cast<RepeatMode>(static_cast<int>(engine_.repeatMode()));
}

// The label comes from the engine's own mode value, not from the converted one, so it stays right
// even if the two enums drift apart.
QString EngineScreenPlayer::repeatModeLabel() const { return PlayerEngine::label(engine_.repeatMode()); }
bool EngineScreenPlayer::shuffle() const { return engine_.shuffle(); }
double EngineScreenPlayer::volume() const { return engine_.volume(); }
QList<Song> EngineScreenPlayer::queue() const { return engine_.queue(); }
bool EngineScreenPlayer::isTemporaryQueue() const { return engine_.isTemporaryQueue(); }
// Commands pass their arguments on unchecked, so the accepted ranges of volume, progress and
// seconds are whatever the engine accepts.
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

PanelLyricsSwitch::PanelLyricsSwitch(DesktopLyricsWindowController& controller, QObject* parent)
    : DesktopLyricsSwitch(parent), controller_(controller) {
    // The toggle goes through the controller, while the state and its change signal come from the
    // controller's settings. A visibility change made through the settings by any other path
    // therefore reaches the switch too.
    connect(&controller_.settings(), &DesktopLyricsSettings::isVisibleChanged, this,
            &DesktopLyricsSwitch::isVisibleChanged);
}

bool PanelLyricsSwitch::isVisible() const { return controller_.settings().isVisible(); }
void PanelLyricsSwitch::toggle() { controller_.toggle(); }

ExporterMusicExport::ExporterMusicExport(AppleMusicExporter& exporter, QObject* parent)
    : MusicExport(parent), exporter_(exporter) {
    connect(&exporter_, &AppleMusicExporter::isRunningChanged, this, &MusicExport::isRunningChanged);
    connect(&exporter_, &AppleMusicExporter::progressChanged, this, &MusicExport::progressChanged);
    connect(&exporter_, &AppleMusicExporter::statusTextChanged, this, &MusicExport::statusTextChanged);
    connect(&exporter_, &AppleMusicExporter::summaryChanged, this, &MusicExport::summaryChanged);
}

bool ExporterMusicExport::isRunning() const { return exporter_.isRunning(); }
double ExporterMusicExport::progress() const { return exporter_.progress(); }
QString ExporterMusicExport::statusText() const { return exporter_.statusText(); }

// Empty when the exporter has no summary. Otherwise the counts, the two flags, the failures and
// the synced IDs are copied into MusicExport's own Summary, so screens never see the exporter's
// types.
std::optional<MusicExport::Summary> ExporterMusicExport::summary() const {
    const std::optional<AppleMusicExporter::Summary>& from = exporter_.summary();
    if (!from) return std::nullopt;
    Summary summary;
    summary.succeeded = from->succeeded;
    summary.skipped = from->skipped;
    summary.cancelled = from->cancelled;
    summary.permissionDenied = from->permissionDenied;
    // Failures keep the exporter's order, each rebuilt as {id, title, reason}. If either failure
    // type gains or reorders fields, this brace list must change to match.
    for (const ExportFailure& failure : from->failures) summary.failures.append({failure.id, failure.title, failure.reason});
    summary.syncedIDs = from->syncedIDs;
    return summary;
}

void ExporterMusicExport::sync(const QList<Song>& songs, const QString& libraryRoot) { exporter_.sync(songs, libraryRoot); }
void ExporterMusicExport::cancel() { exporter_.cancel(); }
void ExporterMusicExport::clearSummary() { exporter_.clearSummary(); }

void ExporterMusicExport::openSettings() {
    // The collection folder is where the user grants access: show it.
    const QString folder = AppleMusicBridge::Setup::fromPreferences().collectionDir;
    // The folder is made first so the reveal has something to open even before any export created
    // it; mkpath also succeeds when the folder already exists.
    QDir().mkpath(folder);
    FolderReveal::show(folder);
}
