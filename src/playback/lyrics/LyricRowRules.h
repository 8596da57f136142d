#pragma once

#include "core/Lyrics.h"

#include <QString>

#include <optional>

// One row of a lyrics view, as the view draws it. An empty slot keeps a line's height and shows nothing.
struct LyricRowState {
    bool emptySlot = false;
    QString text;  // as shown (an eighth note for an empty line)
    bool isActive = false;
    int distance = 0;
    double start = 0;
    double end = 0;
    double blurRadius = 0;
    double opacity = 1;

    friend bool operator==(const LyricRowState&, const LyricRowState&) = default;
};

// The rules of one lyric row, shared by the scrolling lyrics view and the desktop-lyrics panel: which
// line is active, where a line ends, how far the sweep has come, and how a line fades with its distance.
namespace LyricRowRules {

// The line active at the published (coarse) time: only for synchronised lyrics.
std::optional<qsizetype> activeIndex(const std::optional<Lyrics>& lyrics, double currentTime);

// How many lines `index` is away from the active one; 0 when there is none.
int distance(std::optional<qsizetype> active, qsizetype index);

// The end of line `index`: the next line's time; for the last line the song's duration when that is
// after the line's time, else the line's time plus 4 seconds.
double endTime(const Lyrics& lyrics, qsizetype index, double duration);

// How far the sweep has come over a line at live time `t`, 0 to 1; 1 when the line has no length.
double progress(double start, double end, double t);

// The sweep's soft edge: fully highlighted up to `fadeStart`, not at all from `fadeEnd`, as fractions
// of the text's width.
struct SweepStops {
    double fadeStart = 0;
    double fadeEnd = 0;
};
SweepStops sweepStops(double progress);

// The progress the sweep is drawn at over a box `boxPixels` device pixels wide: moved on in whole
// pixels, so a tick that would move it less than one draws nothing new.
double drawnProgress(double progress, double boxPixels);

// An idle line's blur radius and opacity at `distance` from the active line.
double idleBlurRadius(double maxBlur, int distance);
double idleOpacity(int distance);

// The most characters a row lays out: a longer text is cut there and ends in an ellipsis, so that one
// line's picture stays small whatever a file or a sender holds.
inline constexpr qsizetype maxShownCharacters = 600;
QString boundedText(const QString& text);

// What a row shows: the bounded text, or an eighth note for an empty line.
QString shownText(const QString& text);

// The row of line `index` with `active` the active line: what both lyrics views show of a line.
LyricRowState lineRow(const Lyrics& lyrics, qsizetype index, std::optional<qsizetype> active, double duration,
                      double maxBlur);

}  // namespace LyricRowRules
