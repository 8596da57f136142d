/*
 * Declares the adapter that lets the screens reach the application's player through ScreenPlayer,
 * overriding every pure virtual read-out and operation of that interface.
 */
#pragma once

#include "screens/ScreenPlayer.h"

// A forward declaration is enough because the class holds only a reference to the engine.
class PlayerEngine;

// The application's local player as the screens see it: every field read through, every change
// announced, every operation passed on.
class EngineScreenPlayer : public ScreenPlayer {
    Q_OBJECT

public:
    // The engine is referenced, not owned, so it must outlive this adapter. The parent governs
    // only the adapter's own lifetime.
    explicit EngineScreenPlayer(PlayerEngine& engine, QObject* parent = nullptr);

    std::optional<Song> currentSong() const override;
    bool isPlaying() const override;
    double currentTime() const override;
    double duration() const override;
    double progress() const override;
    std::optional<QByteArray> artworkData() const override;
    RepeatMode repeatMode() const override;
    QString repeatModeLabel() const override;
    bool shuffle() const override;
    double volume() const override;
    QList<Song> queue() const override;
    bool isTemporaryQueue() const override;
    std::optional<Lyrics> lyrics() const override;
    double liveCurrentTime() const override;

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
    // Bound once in the constructor and never reseated. Every read and operation goes through it.
    PlayerEngine& engine_;
};
