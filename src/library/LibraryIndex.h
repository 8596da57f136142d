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
    // None when anything at all is wrong: there is no partial index.
    static std::optional<LibraryIndex> decode(const QByteArray& json);

    friend bool operator==(const LibraryIndex&, const LibraryIndex&) = default;
};
