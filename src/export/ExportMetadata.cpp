/*
 * Builds the tag items for an exported M4A. The source file's own tags come first, and the song's
 * record fills in where they are empty.
 */
#include "export/ExportMetadata.h"

#include "export/CoverArt.h"
#include "library/AudioMetadata.h"

namespace ExportMetadata {

MetadataItem item(MetadataIdentifier identifier, const QVariant& value) {
    return MetadataItem{identifier, value, QStringLiteral("und")};
}

QList<MetadataItem> makeMetadata(const Song& song, const QString& source, const std::optional<QString>& lyrics) {
    const AudioMetadata::Info info = AudioMetadata::read(source);
    QList<MetadataItem> items;
    // When both the tag and the fallback are empty, no item is added for that identifier.
    const auto addText = [&](MetadataIdentifier identifier, const QString& value, const QString& fallback) {
        const QString text = value.isEmpty() ? fallback : value;
        if (!text.isEmpty()) items << item(identifier, text);
    };
    addText(MetadataIdentifier::songName, info.title, song.displayTitle());
    addText(MetadataIdentifier::artist, info.artist, song.artist);
    addText(MetadataIdentifier::album, info.album, song.album);
    // A cover the image readers cannot decode is left out; the song still gets its other items.
    if (info.artwork && !info.artwork->isEmpty())
        if (const auto cover = CoverArt::forM4a(*info.artwork)) items << item(MetadataIdentifier::coverArt, *cover);
    if (lyrics && !lyrics->isEmpty()) items << item(MetadataIdentifier::lyrics, *lyrics);
    return items;
}

}  // namespace ExportMetadata
