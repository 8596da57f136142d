#pragma once

#include "library/LibraryIndex.h"

#include <QString>
#include <QStringList>

#include <optional>

// Reading, keeping aside and atomically replacing the index file.
namespace LibraryIndexFile {

struct ReadResult {
    std::optional<LibraryIndex> index;
    bool present = false;  // present without an index: the file is there but cannot be read or decoded
    QStringList dropped;   // entries of a decoded index that could not be read and are left out

    bool unreadable() const { return present && !index; }
};

ReadResult read(const QString& path);

// Renames an unreadable index to "<name>.unreadable-<date>-<time>" beside it, so that the next save
// does not destroy it. Returns the new path, or nothing when it could not be renamed.
std::optional<QString> setAside(const QString& path);
// Copies the index under such a name and leaves it in place: for an index some of whose entries are lost
// at the next save.
std::optional<QString> keepCopy(const QString& path);

// Creates the working folders and replaces the file in one rename. Returns the reason of a failure.
std::optional<QString> write(const LibraryIndex& index, const QString& path);

}  // namespace LibraryIndexFile
