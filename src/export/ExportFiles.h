#pragma once

#include "library/Song.h"

#include <QString>

#include <optional>

// The files an export run prepares for a song in the staging folder.
namespace ExportFiles {

// "<file name less extension>-<first 8 upper-case hex digits of the id>.<ext>" in `stagingDir`: the
// same at every run for one song and extension, so a file left by an earlier run is replaced.
QString stagingPath(const Song& song, const QString& ext, const QString& stagingDir);

// The song's ".lrc" lyrics as plain text: line texts without time tags, lines blank but for spaces and
// tabs left out, the others untouched, joined by "\n". None when the sidecar is missing, unreadable,
// not UTF-8, or holds no line with text.
std::optional<QString> readLyricsPlainText(const Song& song, const QString& libraryRoot);

}  // namespace ExportFiles
