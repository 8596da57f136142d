#pragma once

#include "library/Song.h"

#include <QString>

#include <optional>

// The files an export run prepares for a song in the staging folder.
namespace ExportFiles {

// File names longer than this many UTF-8 bytes leave no room for the temporary suffix a writer adds
// (".part", QSaveFile's ".XXXXXX") within the file system's 255.
inline constexpr int maxStagingNameBytes = 255 - 8;

// "<file name less extension>-<first 8 upper-case hex digits of the id>.<ext>" in `stagingDir`: the
// same at every run for one song and extension, so a file left by an earlier run is replaced. The
// name part is shortened (whole characters) where the name would pass maxStagingNameBytes.
QString stagingPath(const Song& song, const QString& ext, const QString& stagingDir);

// The name the song's copy takes in the collection: the library file's name with `ext`.
QString copyName(const Song& song, const QString& ext);

// `text` less whole characters at its end until its UTF-8 form has at most `maxBytes` bytes.
QString fittedToBytes(const QString& text, int maxBytes);

// The song's ".lrc" lyrics as plain text: line texts without time tags, lines blank but for spaces and
// tabs left out, the others untouched, joined by "\n". None when the sidecar is missing, unreadable,
// not UTF-8, or holds no line with text.
std::optional<QString> readLyricsPlainText(const Song& song, const QString& libraryRoot);

}  // namespace ExportFiles
