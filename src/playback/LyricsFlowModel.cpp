/*
 * Turns lyrics, the playback time, the duration and a style into row states for its
 * LyricRowsModel, and tracks which line is active. Each setter that affects rows returns early on
 * an unchanged value, then calls rebuild(). rebuild() works out every row again and lets the row
 * model emit only real differences. A line can be sought to only when the lyrics are synced and a
 * seek callback is set.
 */
#include "playback/LyricsFlowModel.h"

#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "playback/LyricRowRules.h"

#include <algorithm>

LyricsFlowModel::LyricsFlowModel(QObject* parent) : QObject(parent) {
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, &LyricsFlowModel::textsChanged);
}

void LyricsFlowModel::setLyrics(std::optional<Lyrics> lyrics) {
    if (lyrics == lyrics_) return;  // the same lines at the same times
    // seekable() depends on the lyrics, so it is read before and after the change to signal only a
    // real difference.
    const bool wasSeekable = seekable();
    lyrics_ = std::move(lyrics);
    rebuild();
    Q_EMIT lyricsChanged();
    if (seekable() != wasSeekable) Q_EMIT seekableChanged();
}

void LyricsFlowModel::setCurrentTime(double seconds) {
    if (seconds == currentTime_) return;
    currentTime_ = seconds;
    rebuild();
    // The rows are rebuilt first, so the published position meets rows that already match it.
    rows_.publishPosition();
}

void LyricsFlowModel::setLiveTime(std::function<double()> liveTime) {
    rows_.setLiveTime(std::move(liveTime));
}

void LyricsFlowModel::setPlaying(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    Q_EMIT isPlayingChanged();
}

void LyricsFlowModel::setDuration(double seconds) {
    if (seconds == duration_) return;
    duration_ = seconds;
    rebuild();
}

void LyricsFlowModel::setStyle(const LyricStyle& style) {
    if (style == style_) return;
    style_ = style;
    rebuild();
    Q_EMIT styleChanged();
}

void LyricsFlowModel::setOnSeek(std::function<void(double)> onSeek) {
    const bool wasSeekable = seekable();
    onSeek_ = std::move(onSeek);
    if (seekable() != wasSeekable) Q_EMIT seekableChanged();
}

void LyricsFlowModel::setEmptyHint(std::optional<QString> hint) {
    if (hint == hint_) return;
    hint_ = std::move(hint);
    Q_EMIT textsChanged();
}

bool LyricsFlowModel::seekable() const {
    return onSeek_ && lyrics_ && lyrics_->isSynced;
}

QString LyricsFlowModel::emptyText() const {
    return localized(QStringLiteral("common.no_lyrics"));
}

void LyricsFlowModel::seek(int row) {
    // Out-of-range rows, and models that cannot seek, are ignored.
    if (!seekable() || row < 0 || row >= lyrics_->lines.size()) return;
    onSeek_(lyrics_->lines[row].time);
}

double LyricsFlowModel::centredScrollOffset(double rowTop, double rowHeight, double viewHeight, double contentHeight) {
    // Example: a row at 500, 40 high, in a 300 view over 1000 of content gives 370, which lies
    // within 0 to 700. Content shorter than the view always gives 0.
    const double wanted = rowTop + rowHeight / 2 - viewHeight / 2;
    return std::clamp(wanted, 0.0, std::max(0.0, contentHeight - viewHeight));
}

bool LyricsFlowModel::isInView(double rowTop, double rowHeight, double scrollOffset, double viewHeight) {
    // A row counts as in view when any part of it overlaps; one that ends exactly at the offset
    // does not.
    return rowTop + rowHeight > scrollOffset && rowTop < scrollOffset + viewHeight;
}

void LyricsFlowModel::rebuild() {
    const std::optional<qsizetype> active = LyricRowRules::activeIndex(lyrics_, currentTime_);
    std::vector<LyricRowState> rows;
    if (lyrics_) {
        rows.reserve(size_t(lyrics_->lines.size()));
        for (qsizetype i = 0; i < lyrics_->lines.size(); ++i)
            rows.push_back(LyricRowRules::lineRow(*lyrics_, i, active, duration_, style_.maxBlur));
    }
    rows_.setRows(std::move(rows));
    if (active != active_) {
        active_ = active;
        Q_EMIT activeIndexChanged();
    }
}
