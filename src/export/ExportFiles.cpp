#include "export/ExportFiles.h"

#include "library/FileName.h"
#include "library/LyricsStore.h"

#include <QDir>
#include <QStringList>

namespace ExportFiles {
namespace {

// Blank as the platform's white-space set has it: space separators and the tab, not line breaks.
bool isBlank(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    });
}

}  // namespace

QString stagingPath(const Song& song, const QString& ext, const QString& stagingDir) {
    const QString base = FileName::withoutExtension(FileName::lastComponent(song.relativePath));
    const QString prefix = song.id.toString(QUuid::WithoutBraces).left(8).toUpper();
    return QDir(stagingDir).filePath(base + QLatin1Char('-') + prefix + QLatin1Char('.') + ext);
}

std::optional<QString> readLyricsPlainText(const Song& song, const QString& libraryRoot) {
    const auto lyrics = LyricsStore::load(song, libraryRoot);
    if (!lyrics) return std::nullopt;
    QStringList texts;
    for (const LyricLine& line : lyrics->lines)
        if (!isBlank(line.text)) texts << line.text;
    QString joined = texts.join(QLatin1Char('\n'));
    if (joined.isEmpty()) return std::nullopt;
    return joined;
}

}  // namespace ExportFiles
