#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One timed line of lyrics. The identifier only tells rows apart in lists; equality ignores it.
struct LyricLine {
    // A new random identifier (version 4), from the process's securely seeded generator: a long text
    // gets thousands at once, without a system call for each.
    static QUuid newId();

    QUuid id = newId();
    double time = 0;  // seconds from the start of the song
    QString text;

    friend bool operator==(const LyricLine& a, const LyricLine& b) { return a.time == b.time && a.text == b.text; }
};

// A lyrics text as lines. Synced lyrics carry real times; plain lyrics have every time at 0.
struct Lyrics {
    QList<LyricLine> lines;
    bool isSynced = false;

    // The line active at `seconds` (a line starts one millisecond early), or none before the first
    // line and for plain lyrics.
    std::optional<qsizetype> index(double seconds) const;

    friend bool operator==(const Lyrics&, const Lyrics&) = default;
};
