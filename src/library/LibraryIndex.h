#pragma once

#include "library/Song.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

// The content of "library.json": every song and the user category names.
struct LibraryIndex {
    QList<Song> songs;
    QStringList categories;

    // Compact UTF-8 JSON.
    QByteArray encode() const;
    // None when the text is no index at all (not JSON, no list of songs or of categories). A song or a
    // category name that cannot be read is left out, so one bad entry costs only itself; `dropped` then
    // gets one line for each, naming its place in the file and its path when it has one.
    static std::optional<LibraryIndex> decode(const QByteArray& json, QStringList* dropped = nullptr);

    friend bool operator==(const LibraryIndex&, const LibraryIndex&) = default;
};
