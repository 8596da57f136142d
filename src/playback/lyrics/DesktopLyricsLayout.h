#pragma once

#include "library/Song.h"
#include "playback/lyrics/LyricStyle.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

// The arithmetic of the desktop-lyrics panel's content: how many lines, which of them, how high, in
// which colours, and the song row's texts. `fs` is the panel's font size in pixels.
namespace DesktopLyricsLayout {

// The stored line count as shown: 1 to 10.
int lineCount(qint64 stored);

// The least height of the lyric block for `lines` lines.
double blockHeight(int lines, double fs);

// The line indexes in the panel's `lines` positions around the active line (the upper middle one for
// an even count); none for positions past the end of the lyrics.
std::vector<std::optional<qsizetype>> slots(qsizetype lineTotal, int lines, std::optional<qsizetype> active);

// The text colour: the stored colour text, or white when it does not parse.
QColor textColor(const QString& colorHex);

// The style of every lyric row of the panel.
LyricStyle style(double fs, const QColor& textColor);

// "Title — Artist" (the title alone without an artist), or the not-playing text.
QString infoTitle(const std::optional<Song>& song);

// "m:ss / m:ss", or empty while the length is not known.
QString progressText(double currentTime, double duration);

}  // namespace DesktopLyricsLayout
