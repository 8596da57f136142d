/*
 * Lists a folder's entry names with opendir and readdir, decoding each with QFile::decodeName;
 * readdir also yields "." and "..".
 */
#include "library/FolderListing.h"

#include <QFile>

#include <dirent.h>

namespace FolderListing {

bool forEach(const QString& folder, const std::function<void(const QString& name)>& visit) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir)) visit(QFile::decodeName(entry->d_name));
    ::closedir(dir);
    return true;
}

QSet<QString> names(const QString& folder) {
    QSet<QString> found;
    // A folder that cannot be listed and an empty folder both give an empty set.
    forEach(folder, [&](const QString& name) { found.insert(name); });
    return found;
}

}  // namespace FolderListing
