#pragma once

#include "screens/DesktopLyricsSwitch.h"
#include "screens/MusicExport.h"
#include "screens/Prompt.h"
#include "screens/ScreenPlayer.h"

#include <QStringList>

#include <algorithm>
#include <deque>

// A player that keeps its published fields the way the local player sets them, without sound.
class RecordingPlayer : public ScreenPlayer {
public:
    std::optional<Song> currentSong() const override { return current; }
    bool isPlaying() const override { return playing; }
    double currentTime() const override { return time; }
    double duration() const override { return length; }
    double progress() const override { return length > 0 ? time / length : 0; }
    std::optional<QByteArray> artworkData() const override { return artwork; }
    RepeatMode repeatMode() const override { return repeat; }
    QString repeatModeLabel() const override { return QStringLiteral("repeat label"); }
    bool shuffle() const override { return shuffled; }
    double volume() const override { return level; }
    QList<Song> queue() const override { return songs; }
    bool isTemporaryQueue() const override { return temporary; }
    std::optional<Lyrics> lyrics() const override { return lyricLines; }
    double liveCurrentTime() const override { return time; }

    void play(const Song& song, const QList<Song>& list) override { start(song, list, false); }
    void playTemporary(const Song& song, const QList<Song>& list) override { start(song, list, true); }
    void removeFromQueue(const Song& song) override {
        if (!temporary) return;
        songs.removeIf([&](const Song& s) { return s.id == song.id; });
        Q_EMIT queueChanged();
    }
    void setQueue(const QList<Song>& queue) override {
        songs = queue;
        Q_EMIT queueChanged();
    }
    void togglePlayPause() override {
        playing = !playing;
        Q_EMIT isPlayingChanged();
    }
    void previous() override { calls << QStringLiteral("previous"); }
    void next() override { calls << QStringLiteral("next"); }
    void cycleRepeatMode() override {
        repeat = repeat == RepeatMode::off ? RepeatMode::all : repeat == RepeatMode::all ? RepeatMode::one : RepeatMode::off;
        Q_EMIT repeatModeChanged();
    }
    void setShuffle(bool on) override {
        shuffled = on;
        Q_EMIT shuffleChanged();
    }
    void setVolume(double volume) override {
        level = volume;
        Q_EMIT volumeChanged();
    }
    void seekToProgress(double fraction) override {
        if (!current) return;
        time = std::clamp(fraction, 0.0, 1.0) * length;
        Q_EMIT currentTimeChanged();
    }
    void seekToTime(double seconds) override {
        if (!current) return;
        time = seconds;
        Q_EMIT currentTimeChanged();
    }

    std::optional<Song> current;
    bool playing = false;
    double time = 0;
    double length = 0;
    std::optional<QByteArray> artwork;
    RepeatMode repeat = RepeatMode::all;
    bool shuffled = false;
    double level = 0.8;
    QList<Song> songs;
    bool temporary = false;
    std::optional<Lyrics> lyricLines;
    QStringList calls;

private:
    void start(const Song& song, const QList<Song>& list, bool isTemporary) {
        temporary = isTemporary;
        songs = list;
        current = song;
        playing = true;
        time = 0;
        length = song.duration;
        Q_EMIT isTemporaryQueueChanged();
        Q_EMIT queueChanged();
        Q_EMIT currentSongChanged();
        Q_EMIT isPlayingChanged();
    }
};

class PanelSwitch : public DesktopLyricsSwitch {
public:
    bool isVisible() const override { return visible; }
    void toggle() override {
        visible = !visible;
        Q_EMIT isVisibleChanged();
    }
    bool visible = false;
};

// An export that runs when told to: tests publish its progress and summary.
class ScriptedExport : public MusicExport {
public:
    bool isRunning() const override { return running; }
    double progress() const override { return fraction; }
    QString statusText() const override { return status; }
    std::optional<Summary> summary() const override { return result; }
    void sync(const QList<Song>& songs, const QString& libraryRoot) override {
        started.append(songs);
        root = libraryRoot;
        running = true;
        Q_EMIT isRunningChanged();
    }
    void cancel() override { ++cancels; }
    void clearSummary() override {
        ++clears;
        result.reset();
        Q_EMIT summaryChanged();
    }
    void openSettings() override { ++settingsOpened; }

    void finish(Summary summary) {
        running = false;
        result = std::move(summary);
        Q_EMIT isRunningChanged();
        Q_EMIT summaryChanged();
    }

    bool running = false;
    double fraction = 0;
    QString status;
    std::optional<Summary> result;
    QList<QList<Song>> started;
    QString root;
    int cancels = 0, clears = 0, settingsOpened = 0;
};

// Answers each question with the next scripted answer and records what was asked.
class ScriptedPrompt : public Prompt {
public:
    std::optional<QString> text(const QString& title, const QString& message, const QString& defaultValue) override {
        asked << QStringLiteral("text|") + title + QLatin1Char('|') + message + QLatin1Char('|') + defaultValue;
        if (texts.empty()) return std::nullopt;
        const std::optional<QString> answer = texts.front();
        texts.pop_front();
        return answer;
    }
    bool confirm(const QString& title, const QString& message, const QString& confirmButton) override {
        asked << QStringLiteral("confirm|") + title + QLatin1Char('|') + message + QLatin1Char('|') + confirmButton;
        if (confirms.empty()) return false;
        const bool answer = confirms.front();
        confirms.pop_front();
        return answer;
    }
    void alert(const QString& title, const QString& message) override {
        asked << QStringLiteral("alert|") + title + QLatin1Char('|') + message;
    }

    std::deque<std::optional<QString>> texts;
    std::deque<bool> confirms;
    QStringList asked;
};
