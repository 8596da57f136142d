#include "library/Trash.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace Trash {

std::optional<QString> moveToTrash(const QString& path) {
    // Qt 6.4 puts the home Trash into the current folder when the data folder does not exist yet.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QFile file(path);
    if (file.moveToTrash()) return std::nullopt;
    return file.errorString();
}

}  // namespace Trash
