/*
 * Collects timed title lines under one lock. record() appends a line and bumps revision_.
 * snapshot() rebuilds its cached Lyrics only when the revision has moved. finish() merges
 * near-simultaneous lines into LRC text. reset() empties the track and invalidates the cache.
 */
#include "receiver/recording/LyricsRecorder.h"

#include "core/Log.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <cmath>
#include <utility>

namespace {

constexpr double kMergeWindow = 0.01;  // seconds: lines closer than this are one line, the later one

// User-perceived characters: an emoji or a letter with its accents counts once.
qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

}  // namespace

void LyricsRecorder::record(const QString& text, std::optional<double> at) {
    const QString line = text.trimmed();
    if (line.isEmpty() || characterCount(line) > maximumLength) return;
    const double time = at && *at >= 0 ? *at : 0.0;  // NaN fails the comparison too

    {
        std::lock_guard guard(lock_);
        // Only the last accepted line is compared: A, B, A keeps all three.
        if (lastText_ == line) return;
        if (entries_.size() < maximumLines) {
            lastText_ = line;
            entries_.append({time, line});
            ++revision_;
            return;
        }
        // The exchange lets only the first overflowing line log its warning; the log call happens
        // outside the lock.
        if (std::exchange(full_, true)) return;
    }
    Log::warn(QStringLiteral("本曲歌词已满 %1 行，之后的行不再记录").arg(maximumLines));
}

std::optional<Lyrics> LyricsRecorder::snapshot() {
    std::lock_guard guard(lock_);
    // The revision starts at 0 and the cached revision at -1, so the first call always builds.
    if (revision_ == cachedRevision_) return cached_;
    cachedRevision_ = revision_;
    if (entries_.size() < 2) {
        cached_.reset();
        return cached_;
    }
    Lyrics lyrics;
    lyrics.isSynced = true;
    for (const auto& entry : entries_) {
        LyricLine line;
        line.time = entry.time;
        line.text = entry.text;
        lyrics.lines.append(line);
    }
    cached_ = lyrics;
    return cached_;
}

std::optional<QString> LyricsRecorder::finish() {
    std::lock_guard guard(lock_);
    QSet<QString> distinct;
    for (const auto& entry : entries_) distinct.insert(entry.text);
    // Repeats do not count: A, B, A, B holds two distinct texts, below the four needed, so there
    // is no result.
    if (distinct.size() < minimumLines) return std::nullopt;

    QList<LyricsParser::Entry> merged;
    for (const auto& entry : entries_) {
        // Each entry is compared with the last kept one. Lines at 12.000 s and 12.005 s keep only
        // the later line, which then becomes the reference for the next entry.
        if (!merged.isEmpty() && std::fabs(merged.last().time - entry.time) < kMergeWindow)
            merged.last() = entry;
        else
            merged.append(entry);
    }
    return LyricsParser::serialize(merged);
}

void LyricsRecorder::reset() {
    std::lock_guard guard(lock_);
    entries_.clear();
    lastText_.reset();
    full_ = false;
    ++revision_;
    // Forces the next snapshot() to rebuild, even if the revision numbers would happen to match.
    cachedRevision_ = -1;
    cached_.reset();
}
