#pragma once

#include <QHash>
#include <QString>

// Free names in one folder, for a caller that names many files there: the same names as
// Naming::uniquePath, found without listing the folder for each. It remembers, for each name, up to
// which number all were taken, and trusts that only while the kernel reports nothing removed from the
// folder (inotify) but hidden files, such as temporaries renamed into place; the name it returns is
// always checked on the disk. Not thread-safe: one owner.
class UniqueNames {
public:
    UniqueNames() = default;
    ~UniqueNames();
    UniqueNames(const UniqueNames&) = delete;
    UniqueNames& operator=(const UniqueNames&) = delete;

    // As Naming::uniquePath(base, ext, folder).
    QString uniquePath(const QString& base, const QString& ext, const QString& folder);

private:
    void watch(const QString& folder);
    // Reads the pending notices; true when none says that a name that could be handed out left the folder.
    bool nothingRemoved();
    void forget();

    QString folder_;
    int notices_ = -1;  // the inotify descriptor, -1 without one
    // Per "<name>/<ext>": every number from 2 below this one was taken when last asked.
    QHash<QString, qint64> takenBelow_;
};
