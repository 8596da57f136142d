/*
 * Resolves helper executables by walking searchDirs in order and returning the first candidate
 * that is an executable regular file. require turns a miss into a HelperError that carries the
 * folder list. The overloads without binDir search from the running application's own folder.
 */
#include "core/HelperPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace HelperPaths {
namespace {

// The tree the program is installed in: the folder above its bin folder.
QString installRoot(const QString& binDir) { return QDir::cleanPath(binDir + QStringLiteral("/..")); }

// S_ISREG is needed because a directory with its execute bit set would also pass access(X_OK).
// stat follows symbolic links, so a link to an executable file counts.
bool isExecutableFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(native.constData(), X_OK) == 0;
}

QString runningBinDir() { return QCoreApplication::applicationDirPath(); }

}  // namespace

HelperError::HelperError(Kind kind, QString program, QStringList searchedDirs)
    : kind_(kind), program_(std::move(program)), searchedDirs_(std::move(searchedDirs)) {}

HelperError HelperError::notFound(QString program, QStringList searchedDirs) {
    return HelperError(Kind::notFound, std::move(program), std::move(searchedDirs));
}

LocalizedText HelperError::localizedDescription() const {
    QStringList lines;
    // Each folder becomes one indented bullet line, e.g. two folders give "  • /a" and "  • /b"
    // joined by a newline, passed as the second argument after the program name.
    for (const QString& dir : searchedDirs_) lines << QStringLiteral("  • ") + dir;
    return LocalizedText::fromKey(QStringLiteral("receiver.error.helper_not_found"),
                                  {program_, lines.join(QLatin1Char('\n'))});
}

QStringList searchDirs(const QString& binDir) {
    QStringList dirs;
    // The environment is read on every call; an empty value adds no folder.
    const QString overrideDir = qEnvironmentVariable(overrideVariable);
    if (!overrideDir.isEmpty()) dirs << overrideDir;
    // Example: binDir "/usr/bin" gives "/usr/libexec/tundra-music".
    dirs << installRoot(binDir) + QStringLiteral("/libexec/tundra-music");
    return dirs;
}

std::optional<QString> path(const QString& program, const QString& binDir) {
    for (const QString& dir : searchDirs(binDir)) {
        const QString candidate = dir + QLatin1Char('/') + program;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

QString require(const QString& program, const QString& binDir) {
    if (auto found = path(program, binDir)) return *found;
    // The error lists the folders as searchDirs gives them at the moment of the throw.
    throw HelperError::notFound(program, searchDirs(binDir));
}

std::optional<QString> path(const QString& program) { return path(program, runningBinDir()); }

QString require(const QString& program) { return require(program, runningBinDir()); }

}  // namespace HelperPaths
