#include "library/Trash.h"

#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Trash {

namespace {

Failure::Cause causeOf(int error) {
    switch (error) {
    case EROFS: return Failure::Cause::readOnlyFolder;
    case EACCES:
    case EPERM: return Failure::Cause::notPermitted;
    case ENOENT: return Failure::Cause::missing;
    default: return Failure::Cause::other;
    }
}

Failure failure(int error) { return {causeOf(error), platform::systemErrorText(error)}; }

}  // namespace

std::optional<Failure> moveToTrash(const QString& path) {
    const QFileInfo info(path);
    struct stat entry {};
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0) return failure(errno);
    // A file leaves its folder only when the folder may be written; otherwise Qt goes on to the home
    // Trash and reports that last try ("Invalid cross-device link" from a read-only mount).
    if (::faccessat(AT_FDCWD, QFile::encodeName(info.absolutePath()).constData(), W_OK, AT_EACCESS) != 0)
        return failure(errno);
    // Qt 6.4 puts the home Trash into the current folder when the data folder does not exist yet.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QFile file(path);
    if (file.moveToTrash()) return std::nullopt;
    return Failure{Failure::Cause::other, file.errorString()};
}

}  // namespace Trash
