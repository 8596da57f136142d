/*
 * Finds the configuration files QSettings would use for the application and moves aside any entry
 * in their place that exists but is not a regular file. When the entry cannot be moved, it sends
 * this run's preferences to the runtime folder. Each case yields a line for the caller to log.
 */
#include "core/SettingsFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

namespace SettingsFile {

QStringList userPaths() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString organization = QCoreApplication::organizationName();
    // The application's file comes first, then the organisation's: <config>/Org/App.conf and
    // <config>/Org.conf.
    return {folder + QLatin1Char('/') + organization + QLatin1Char('/') + QCoreApplication::applicationName() +
                QStringLiteral(".conf"),
            folder + QLatin1Char('/') + organization + QStringLiteral(".conf")};
}

QStringList setAsideWhatIsNotAFile() {
    QStringList lines;
    for (const QString& path : userPaths()) {
        struct stat info {};
        // stat follows a link: a link to a regular file is read as that file.
        if (::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode)) continue;
        // The suffix has a precision of one second, so a second run within the same second would
        // pick an existing name.
        const QString target = path + QStringLiteral(".unreadable-") +
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        // An existing target is never overwritten; the entry is then handled as one that cannot be
        // renamed.
        if (!QFileInfo::exists(target) && QFile::rename(path, target)) {
            lines.append(QStringLiteral("设置文件不是普通文件，已另存为 ") + target);
            continue;
        }
        // It stays in the way: this run keeps its preferences in the private runtime folder instead.
        const QString elsewhere = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
                                  QStringLiteral("/tundra-music-settings");
        // setPath applies to every later user-scope QSettings in the process, which is why this
        // must run before the first one is made.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, elsewhere);
        lines.append(QStringLiteral("设置文件不是普通文件，也无法另存，本次设置存于 ") + elsewhere +
                     QStringLiteral(": ") + path);
        // One redirection covers both files, so the remaining paths are not examined.
        break;
    }
    return lines;
}

}  // namespace SettingsFile
