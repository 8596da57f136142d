#pragma once

#include "core/AppError.h"
#include "library/TrackInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Writes a recorded track's artist, title, album and cover into its FLAC file. The file is rebuilt with
// exactly its first STREAMINFO, one VORBIS_COMMENT (vendor "Tundra Music": the new comments first, then
// the older ones that are not exact duplicates) and at most one front-cover PICTURE, followed by the
// untouched audio frames, and replaces the original in one step.
namespace FlacTagger {

enum class BlockType : quint8 { streamInfo = 0, vorbisComment = 4, picture = 6 };

struct Comment {
    QString key;
    QString value;
    friend bool operator==(const Comment&, const Comment&) = default;
};

class TagError : public AppError {
public:
    enum class Kind { notFlac, malformed, ioFailed, tooLarge };

    TagError(Kind kind, QString detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind() const { return kind_; }
    // The path, the structure fault or the system's description that the text carries.
    const QString& detail() const { return detail_; }
    QString description() const override;

private:
    Kind kind_;
    QString detail_;
};

// No track, or one with nothing to write, leaves the file untouched (it is not even opened).
// Throws TagError; the file is unchanged after any failure.
void write(const std::optional<TrackInfo>& track, const QString& flacPath);

// The comments of a VORBIS_COMMENT body in their order, keys as written. A damaged body gives the
// comments found before the damage.
QList<Comment> parseVorbisComment(const QByteArray& body);

}  // namespace FlacTagger
