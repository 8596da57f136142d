#include "library/FolderListing.h"

#include <QFile>

#include <dirent.h>

namespace FolderListing {

QSet<QString> names(const QString& folder) {
    QSet<QString> found;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir)) found.insert(QFile::decodeName(entry->d_name));
    ::closedir(dir);
    return found;
}

}  // namespace FolderListing
