/*
 * Derives a song's staging and collection file names, trims names to a UTF-8 byte budget, and
 * reads the lyrics sidecar into plain text.
 */
#include "export/ExportFiles.h"

#include "library/FileName.h"
#include "library/LyricsStore.h"

#include <QDir>
#include <QStringList>

namespace ExportFiles {
namespace {

// Blank as the platform's white-space set has it: space separators and the tab, not line breaks.
bool isBlank(const QString& text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; });
}

}  // namespace

QString stagingPath(const Song& song, const QString& ext, const QString& stagingDir) {
    const QString base = FileName::withoutExtension(FileName::lastComponent(song.relativePath));
    // Example: file "Song.flac", ext "m4a" and an id starting "1a2b3c4d" give "Song-1A2B3C4D.m4a".
    const QString suffix = QLatin1Char('-') + song.id.toString(QUuid::WithoutBraces).left(8).toUpper() +
                           QLatin1Char('.') + ext;
    // The suffix is ASCII: "-" plus 8 digits plus ".m4a" is 13 bytes, so the name part gets 247 -
    // 13 = 234 bytes.
    const int room = maxStagingNameBytes - int(suffix.toUtf8().size());
    return QDir(stagingDir).filePath(fittedToBytes(base, room) + suffix);
}

QString copyName(const Song& song, const QString& ext) {
    return FileName::withoutExtension(FileName::lastComponent(song.relativePath)) + QLatin1Char('.') + ext;
}

QString fittedToBytes(const QString& text, int maxBytes) {
    QString fitted = text;
    while (!fitted.isEmpty() && fitted.toUtf8().size() > maxBytes) {
        fitted.chop(1);
        // A character outside the BMP is a surrogate pair; chopping its low half leaves the high
        // one, which goes too.
        if (!fitted.isEmpty() && fitted.back().isHighSurrogate()) fitted.chop(1);  // never half a character
    }
    return fitted;
}

std::optional<QString> readLyricsPlainText(const Song& song, const QString& libraryRoot) {
    const auto lyrics = LyricsStore::load(song, libraryRoot);
    if (!lyrics) return std::nullopt;
    QStringList texts;
    for (const LyricLine& line : lyrics->lines)
        if (!isBlank(line.text)) texts << line.text;
    QString joined = texts.join(QLatin1Char('\n'));
    // No lines, or only blank ones, give none rather than an empty text.
    if (joined.isEmpty()) return std::nullopt;
    return joined;
}

}  // namespace ExportFiles
