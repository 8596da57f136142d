/*
 * Pure helpers for the panel's content, each computed from its arguments alone: the clamped line
 * count, the block height, which lyric indexes fill the positions, the row style and colours, and
 * the song row's texts.
 */
#include "playback/lyrics/DesktopLyricsLayout.h"

#include "core/Localized.h"
#include "core/TimeText.h"
#include "playback/lyrics/DesktopLyricsSettings.h"

#include <QFont>

#include <algorithm>

namespace DesktopLyricsLayout {

int lineCount(qint64 stored) { return int(std::clamp<qint64>(stored, 1, 10)); }

// Each line takes 1.35 font sizes and each gap 0.42: 3 lines at 34 give 137.7 plus 28.56, 166.26.
double blockHeight(int lines, double fs) { return lines * fs * 1.35 + (lines - 1) * fs * 0.42; }

std::vector<std::optional<qsizetype>> slots(qsizetype lineTotal, int lines, std::optional<qsizetype> active) {
    const qsizetype half = (lines - 1) / 2;
    qsizetype start = active.value_or(0) - half;
    start = std::max<qsizetype>(start, 0);
    // The start is pulled back so the window ends at the last line, and to 0 when there are fewer
    // lines than positions: 10 lines, 4 positions and active 9 give start 8, then 6, so indexes 6
    // to 9; 2 lines give 0, 1 and two empty positions.
    start = std::min<qsizetype>(start, std::max<qsizetype>(lineTotal - lines, 0));
    std::vector<std::optional<qsizetype>> result;
    result.reserve(size_t(std::max(lines, 0)));
    for (int i = 0; i < lines; ++i) {
        const qsizetype index = start + i;
        result.push_back(index < lineTotal ? std::optional<qsizetype>(index) : std::nullopt);
    }
    return result;
}

QColor textColor(const QString& colorHex) { return DesktopLyricsSettings::color(colorHex).value_or(QColor(Qt::white)); }

LyricStyle style(double fs, const QColor& textColor) {
    LyricStyle s;
    s.fontSize = fs * 0.62;
    s.activeFontSize = fs;
    s.spacing = fs * 0.42;
    s.verticalPadding = 0;
    s.activeWeight = QFont::Bold;
    s.rowAlignment = Qt::AlignHCenter;
    s.textAlignment = Qt::AlignHCenter;
    s.baseColor = textColor;
    s.baseColor.setAlphaF(0.45f);
    s.highlightColor = textColor;
    s.maxBlur = 1.2;
    return s;
}

QString infoTitle(const std::optional<Song>& song) {
    if (!song) return localized(QStringLiteral("common.not_playing"));
    QString title = song->displayTitle();
    if (!song->artist.isEmpty()) title += QStringLiteral(" \u2014 ") + song->artist;
    return title;
}

QString progressText(double currentTime, double duration) {
    if (!(duration > 0)) return {};
    return minutesAndSeconds(currentTime) + QStringLiteral(" / ") + minutesAndSeconds(duration);
}

}  // namespace DesktopLyricsLayout
