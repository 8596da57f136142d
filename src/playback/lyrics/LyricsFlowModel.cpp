/*
 * Ties the lyric rows to a playback source. Each change of lyrics, duration, position or style
 * runs rebuild(), which finds the active line and hands the lines to the row model. Lyrics are
 * taken in only when they differ from those held. Seekability depends on the seek action and on
 * synced lyrics, and it is signalled only when it flips.
 */
#include "playback/lyrics/LyricsFlowModel.h"

#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "playback/engine/PlaybackSource.h"
#include "playback/lyrics/LyricRowRules.h"

LyricsFlowModel::LyricsFlowModel(const PlaybackSource& source, QObject* parent) : QObject(parent), source_(source) {
    rows_.setSource(source);
    connect(&source, &PlaybackSource::lyricsChanged, this, &LyricsFlowModel::takeLyrics);
    connect(&source, &PlaybackSource::durationChanged, this, &LyricsFlowModel::rebuild);
    connect(&source, &PlaybackSource::currentTimeChanged, this, [this] {
        rebuild();
        // Rebuilt before publishing, so that a paused sweep is drawn again with the new active
        // line already in the rows.
        rows_.publishPosition();
    });
    connect(&source, &PlaybackSource::isPlayingChanged, this, &LyricsFlowModel::isPlayingChanged);
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, &LyricsFlowModel::textsChanged);
    // Read directly rather than through takeLyrics, so that construction emits no change signals.
    lyrics_ = source.lyrics();
    rebuild();
}

void LyricsFlowModel::takeLyrics() {
    std::optional<Lyrics> lyrics = source_.lyrics();
    if (lyrics == lyrics_) return;  // the same lines at the same times
    const bool wasSeekable = seekable();
    lyrics_ = std::move(lyrics);
    rebuild();
    Q_EMIT lyricsChanged();
    if (seekable() != wasSeekable) Q_EMIT seekableChanged();
}

bool LyricsFlowModel::isPlaying() const { return source_.isPlaying(); }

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

bool LyricsFlowModel::seekable() const { return onSeek_ && lyrics_ && lyrics_->isSynced; }

QString LyricsFlowModel::emptyText() const { return localized(QStringLiteral("common.no_lyrics")); }

void LyricsFlowModel::seek(int row) {
    // Rows map one to one onto lines; out-of-range taps and lyrics without a seek action or sync
    // are ignored.
    if (!seekable() || row < 0 || row >= lyrics_->lines.size()) return;
    onSeek_(lyrics_->lines[row].time);
}

bool LyricsFlowModel::isInView(double rowTop, double rowHeight, double scrollOffset, double viewHeight) {
    // The overlap is strict: a row ending exactly at the scroll offset, or starting exactly at the
    // view's bottom, counts as out of view.
    return rowTop + rowHeight > scrollOffset && rowTop < scrollOffset + viewHeight;
}

void LyricsFlowModel::rebuild() {
    const std::optional<qsizetype> active = LyricRowRules::activeIndex(lyrics_, source_.currentTime());
    rows_.show(lyrics_, active, source_.duration(), style_.maxBlur);
    // activeIndexChanged fires only when the active line changes, not on every position update.
    if (active != active_) {
        active_ = active;
        Q_EMIT activeIndexChanged();
    }
}
