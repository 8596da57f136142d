#pragma once

#include "library/ArtworkCache.h"
#include "library/AudioMetadata.h"
#include "library/Song.h"

#include <QList>
#include <QString>

#include <functional>

// Lists the audio files of the library folder as songs. Runs on the library queue.
class LibraryScanner {
public:
    using TagReader = std::function<AudioMetadata::Info(const QString& path)>;

    LibraryScanner(QString libraryRoot, QString artworkFolder, TagReader readTags);

    // Every audio file below the library folder (hidden items and names that are not UTF-8 left out),
    // sorted by dateAdded. A known song whose file has the same path and size and whose cached cover is
    // still there is taken unchanged without reading the file; a changed file keeps the known record's
    // identity, categories, dates and recorded flag and gets fresh tags and cover. Known songs below a
    // folder that cannot be listed stay as they are, and so do all of them while the library folder
    // itself is missing or lists none of them.
    // An unchanged song costs one stat: the cover cache is listed once for all of them.
    QList<Song> scan(const QList<Song>& known);

private:
    Song readSong(const Song* known, const QString& relativePath, const QString& extension, qint64 size);

    QString root_;
    ArtworkCache artwork_;
    TagReader readTags_;
};
