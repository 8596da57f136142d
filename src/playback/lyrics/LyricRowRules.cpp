/*
 * Pure functions that turn a lyrics list and playback times into what a row shows: the active
 * line, each line's end, the sweep's progress and soft edge, and how idle lines blur and fade with
 * distance. lineRow combines them for one line.
 */
#include "playback/lyrics/LyricRowRules.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace LyricRowRules {

std::optional<qsizetype> activeIndex(const std::optional<Lyrics>& lyrics, double currentTime) {
    if (!lyrics || !lyrics->isSynced) return std::nullopt;
    return lyrics->index(currentTime);
}

int distance(std::optional<qsizetype> active, qsizetype index) {
    if (!active) return 0;
    // Capped at 2^30 so the conversion to int cannot overflow for very large indices.
    return int(std::min<qsizetype>(std::abs(index - *active), 1 << 30));
}

double endTime(const Lyrics& lyrics, qsizetype index, double duration) {
    if (index + 1 < lyrics.lines.size()) return lyrics.lines[index + 1].time;
    const double start = lyrics.lines[index].time;
    // Example: a last line at 200 s in a 210 s song ends at 210; a last line at 215 s ends at 219.
    return start < duration ? duration : start + 4;
}

double progress(double start, double end, double t) {
    if (!(start < end)) return 1;
    const double p = (t - start) / (end - start);
    if (!(p > 0)) return 0;  // also for a time that is not a number
    return std::min(p, 1.0);
}

SweepStops sweepStops(double p) {
    // The soft edge trails the progress by 0.05: at 0.5 the stops are 0.45 and 0.5, and at 0.02
    // they are 0 and 0.02.
    const double a = std::clamp(p - 0.05, 0.0, 1.0);
    const double b = std::min(std::max(p, a), 1.0);
    return {a, b};
}

double drawnProgress(double progress, double boxPixels) {
    if (!(boxPixels >= 1)) return progress;
    // Example: 0.503 over 200 pixels gives round(100.6)/200 = 0.505.
    return std::round(progress * boxPixels) / boxPixels;
}

double idleBlurRadius(double maxBlur, int distance) {
    if (distance < 1) return 0;
    // Blur grows by a quarter of the maximum per line and stops growing at four lines, so distance
    // 2 gives half the maximum.
    return maxBlur * std::min(distance, 4) * 0.25;
}

double idleOpacity(int distance) {
    if (distance < 1) return 1;
    // Distance 1 gives 0.82 and 3 gives 0.46; from distance 4 on it stays at the floor of 0.28.
    return std::max(1 - 0.18 * distance, 0.28);
}

QString boundedText(const QString& text) {
    if (text.size() <= maxShownCharacters) return text;
    // Cut between two characters as the user sees them, never inside one.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    // Starting one below the limit leaves room for the ellipsis, so the result is at most the
    // limit in UTF-16 units.
    characters.setPosition(maxShownCharacters - 1);
    if (!characters.isAtBoundary()) characters.toPreviousBoundary();
    return text.left(std::max<qsizetype>(characters.position(), 0)) + QChar(0x2026);
}

QString shownText(const QString& text) { return text.isEmpty() ? QStringLiteral("\u266A") : boundedText(text); }

LyricRowState lineRow(const Lyrics& lyrics, qsizetype index, std::optional<qsizetype> active, double duration,
                      double maxBlur) {
    LyricRowState row;
    row.text = shownText(lyrics.lines[index].text);
    row.start = lyrics.lines[index].time;
    row.end = endTime(lyrics, index, duration);
    row.isActive = active == index;
    row.distance = distance(active, index);
    row.blurRadius = row.isActive ? 0 : idleBlurRadius(maxBlur, row.distance);
    row.opacity = row.isActive ? 1 : idleOpacity(row.distance);
    return row;
}

}  // namespace LyricRowRules
