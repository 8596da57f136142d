/*
 * Test doubles for the library screen's collaborators: each records what it was asked in plain
 * public fields that a test sets or inspects, and emits the interfaces' change signals so bound
 * views update.
 */
#pragma once

#include "screens/library/MusicExport.h"
#include "screens/library/dialogs/Prompt.h"
#include "screens/shared/DesktopLyricsSwitch.h"

#include <QStringList>

#include <algorithm>
#include <deque>

class PanelSwitch : public DesktopLyricsSwitch {
public:
    bool isVisible() const override { return visible; }
    // Flips `visible` and signals it; a test may also set the field directly, without a signal.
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
    // Each call appends its song list to `started` and marks the export running; it stays running
    // until the test calls finish().
    void sync(const QList<Song>& songs, const QString& libraryRoot) override {
        started.append(songs);
        root = libraryRoot;
        running = true;
        Q_EMIT isRunningChanged();
    }
    // Only counts: `running` is unchanged, so the test decides when a cancelled export ends.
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
        // Recorded as "text|title|message|default" before answering, so questions asked after the
        // script runs out are still listed.
        asked << QStringLiteral("text|") + title + QLatin1Char('|') + message + QLatin1Char('|') + defaultValue;
        // An empty queue answers nullopt; a queued nullopt gives the same answer while using up a
        // slot.
        if (texts.empty()) return std::nullopt;
        const std::optional<QString> answer = texts.front();
        texts.pop_front();
        return answer;
    }
    bool confirm(const QString& title, const QString& message, const QString& confirmButton) override {
        asked << QStringLiteral("confirm|") + title + QLatin1Char('|') + message + QLatin1Char('|') + confirmButton;
        // An empty queue answers false.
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
