/*
 * Declares four thin adapters, each deriving from a screen-side interface and holding a reference
 * to one application object. The screens depend only on the interfaces, while the application
 * wires in the real engine, lyrics controller and exporter. None of them owns what it wraps: the
 * references must stay valid for the adapter's whole life, since the forwarding connections and
 * every getter use them.
 */
#pragma once

#include "playback/PlaybackSource.h"
#include "screens/DesktopLyricsSwitch.h"
#include "screens/MusicExport.h"
#include "screens/ScreenPlayer.h"

// Forward declarations keep the engine, controller and exporter headers out of this one; only the
// .cpp includes them.
class AppleMusicExporter;
class DesktopLyricsWindowController;
class PlayerEngine;

// The application's one player as the lyrics displays read it.
class EnginePlaybackSource : public PlaybackSource {
    Q_OBJECT

public:
    // The parent, when given, owns the adapter through Qt's object tree; the engine is only
    // referenced.
    explicit EnginePlaybackSource(PlayerEngine& engine, QObject* parent = nullptr);

    std::optional<Song> currentSong() const override;
    double currentTime() const override;
    double duration() const override;
    std::optional<Lyrics> lyrics() const override;
    bool isPlaying() const override;
    double liveCurrentTime() const override;

private:
    // Not owned; used by every getter and by the constructor's forwarding connections.
    PlayerEngine& engine_;
};

// The application's one player as the screens use it.
class EngineScreenPlayer : public ScreenPlayer {
    Q_OBJECT

public:
    explicit EngineScreenPlayer(PlayerEngine& engine, QObject* parent = nullptr);

    std::optional<Song> currentSong() const override;
    bool isPlaying() const override;
    double currentTime() const override;
    double duration() const override;
    double progress() const override;
    std::optional<QByteArray> artworkData() const override;
    // This is the interface's own enum, mapped from the engine's mode by integer value in the
    // .cpp.
    RepeatMode repeatMode() const override;
    QString repeatModeLabel() const override;
    bool shuffle() const override;
    double volume() const override;
    QList<Song> queue() const override;
    bool isTemporaryQueue() const override;

    void play(const Song& song, const QList<Song>& list) override;
    void playTemporary(const Song& song, const QList<Song>& list) override;
    void removeFromQueue(const Song& song) override;
    void setQueue(const QList<Song>& queue) override;
    void togglePlayPause() override;
    void previous() override;
    void next() override;
    void cycleRepeatMode() override;
    void setShuffle(bool on) override;
    void setVolume(double volume) override;
    void seekToProgress(double progress) override;
    void seekToTime(double seconds) override;

private:
    // Not owned; every getter and command goes straight to it, so the engine must outlive this
    // adapter.
    PlayerEngine& engine_;
};

// The desktop-lyrics panel's switch, as the player bar and the now-playing panel use it.
class PanelLyricsSwitch : public DesktopLyricsSwitch {
    Q_OBJECT

public:
    explicit PanelLyricsSwitch(DesktopLyricsWindowController& controller, QObject* parent = nullptr);

    bool isVisible() const override;
    void toggle() override;

private:
    // Not owned; both the toggle and the visibility read (through its settings) use it.
    DesktopLyricsWindowController& controller_;
};

// The application's exporter as the library screen and its export sheet use it.
class ExporterMusicExport : public MusicExport {
    Q_OBJECT

public:
    explicit ExporterMusicExport(AppleMusicExporter& exporter, QObject* parent = nullptr);

    bool isRunning() const override;
    double progress() const override;
    QString statusText() const override;
    std::optional<Summary> summary() const override;

    void sync(const QList<Song>& songs, const QString& libraryRoot) override;
    void cancel() override;
    void clearSummary() override;
    void openSettings() override;

private:
    // Not owned; its summary is copied into MusicExport::Summary on each read.
    AppleMusicExporter& exporter_;
};
