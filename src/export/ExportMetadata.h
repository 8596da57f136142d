#pragma once

#include "library/Song.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The items an exported M4A file carries (MP4 atoms ©nam, ©ART, ©alb, covr, ©lyr).
enum class MetadataIdentifier { songName, artist, album, coverArt, lyrics };

struct MetadataItem {
    MetadataIdentifier identifier;
    QVariant value;  // a QString, or the picture's bytes as a QByteArray for the cover
    QString extendedLanguageTag;

    friend bool operator==(const MetadataItem&, const MetadataItem&) = default;
};

namespace ExportMetadata {

// An item with the "und" language tag.
MetadataItem item(MetadataIdentifier identifier, const QVariant& value);

// The song's items, in the order of the identifiers above, each only when its value is not empty:
// title, artist and album from the file's tags, else from the song's record (the title falls back to
// the display title); the cover from the file only, as JPEG or PNG (CoverArt::forM4a); the lyrics as given.
QList<MetadataItem> makeMetadata(const Song& song, const QString& source, const std::optional<QString>& lyrics);

}  // namespace ExportMetadata
