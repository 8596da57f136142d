#pragma once

#include "core/Lyrics.h"
#include "library/LyricsParser.h"

#include <QList>
#include <QString>

#include <mutex>
#include <optional>

// Collects the sender's title items as timed lyric lines while a track plays: live lyrics for the
// record screen, and LRC text for the track's ".lrc" file when it ends. A sender that only shows the
// song's name yields no lyrics. Safe from any thread; its lock is taken after the segment writer's and
// never held while calling out.
class LyricsRecorder {
public:
    static constexpr int minimumLines = 4;     // distinct texts needed for an LRC result
    static constexpr int maximumLength = 300;  // characters (as a reader counts them) of one line
    // Lines kept for one track: far more than any song has, so that a sender sending titles without
    // end cannot grow the recording without bound. Later lines are dropped, with one log line.
    static constexpr qsizetype maximumLines = 10000;

    // One title text at a playing position in seconds (none, negative or not a number: 0). Empty and
    // over-long texts, an immediate repeat of the last line and lines beyond `maximumLines` are ignored.
    void record(const QString& text, std::optional<double> at);

    // The lines so far as synchronised lyrics, none with fewer than 2. Unchanged lines give the same
    // value, identifiers included.
    std::optional<Lyrics> snapshot();

    // The lines so far as LRC text, none with fewer than `minimumLines` distinct texts. Clears nothing.
    std::optional<QString> finish();

    void reset();

private:
    std::mutex lock_;
    QList<LyricsParser::Entry> entries_;
    std::optional<QString> lastText_;
    bool full_ = false;  // the track reached maximumLines
    qint64 revision_ = 0;
    qint64 cachedRevision_ = -1;
    std::optional<Lyrics> cached_;
};
