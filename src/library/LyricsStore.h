#pragma once

#include "core/AppError.h"
#include "core/Lyrics.h"
#include "library/Song.h"

#include <QString>

#include <optional>

// The ".lrc" sidecar beside each audio file: same folder, extension replaced by "lrc".
namespace LyricsStore {

class Error : public AppError {
public:
    enum class Kind { folderNotCreated, notWritten };

    Error(Kind kind, QString path, QString reason) : kind_(kind), path_(std::move(path)), reason_(std::move(reason)) {}

    Kind kind() const { return kind_; }
    const QString& path() const { return path_; }
    // The system's own reason, with the file it concerns.
    QString description() const override { return path_ + QStringLiteral(": ") + reason_; }

private:
    Kind kind_;
    QString path_;
    QString reason_;
};

// "<folder>/<name>.lrc" for "<folder>/<name>.<ext>"; ".lrc" is appended to a name without extension.
QString sidecarPath(const QString& audioPath);

// A real sidecar holds a few kilobytes; one beyond this is not read at all.
inline constexpr qint64 maxSidecarBytes = 1024 * 1024;

// The song's lyrics, or none when the sidecar is missing, unreadable, larger than maxSidecarBytes
// (logged), not UTF-8 or holds no line. A leading byte-order mark is dropped.
std::optional<Lyrics> load(const Song& song, const QString& libraryRoot);

// Creates the folder when needed and replaces the file atomically: a reader sees the old file or the
// whole new one. Throws Error.
void write(const QString& text, const QString& path);

}  // namespace LyricsStore
