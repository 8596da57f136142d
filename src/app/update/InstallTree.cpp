/*
 * Works on the installed program tree rooted at root_. It finds the tree from the program's
 * folder, checks that the tree can be replaced, makes a staging folder beside it, checks that a
 * staged tree holds the executable, and swaps a staged tree in. The staging folder lies in the
 * root's parent, so the swap is a rename within one folder. A tree made with makeStagingDir and
 * passed by checkStaged is what swapIn expects. Failures throw UpdateError carrying the path and
 * the system's error text.
 */
#include "app/update/InstallTree.h"

#include "app/update/UpdateError.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString parentOf(const QString& path) { return QFileInfo(path).absolutePath(); }

}  // namespace

InstallTree::InstallTree(QString root) : root_(QDir::cleanPath(std::move(root))) {}

InstallTree InstallTree::ofProgramDir(const QString& programDir) {
    // canonicalPath resolves links and "..", and is empty when the path does not exist; then the
    // uncleaned path is kept. For example, /opt/tundra/bin gives /opt/tundra.
    const QString prefix = QDir(programDir + QStringLiteral("/..")).canonicalPath();
    return InstallTree(prefix.isEmpty() ? programDir + QStringLiteral("/..") : prefix);
}

QString InstallTree::programIn(const QString& treeRoot) { return treeRoot + QStringLiteral("/bin/tundra-music"); }

bool InstallTree::isWritable() const {
    // Both the root and its parent must be writable, because swapping the tree renames an entry of
    // the parent.
    return ::access(native(root_).constData(), W_OK) == 0 && ::access(native(parentOf(root_)).constData(), W_OK) == 0;
}

QString InstallTree::makeStagingDir() const {
    // For root /opt/tundra this gives /opt/.tundra.update-XXXXXX. mkdtemp replaces the six X's in
    // place, hence the mutable buffer; the result is hidden and sits beside the root.
    QByteArray pattern =
        native(parentOf(root_) + QLatin1String("/.") + QFileInfo(root_).fileName() + QLatin1String(".update-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        throw UpdateError::unpackFailed(QFile::decodeName(pattern) + QStringLiteral(": ") +
                                        platform::systemErrorText(errno));
    return QFile::decodeName(pattern);
}

void InstallTree::checkStaged(const QString& staged) {
    const QFileInfo program(programIn(staged));
    if (!program.isFile() || !program.isExecutable())
        throw UpdateError::unpackFailed(QStringLiteral("bin/tundra-music"));
}

void InstallTree::swapIn(const QString& staged) const {
    // RENAME_EXCHANGE swaps both names in one step. On success the staged path holds the old tree.
    if (::renameat2(AT_FDCWD, native(staged).constData(), AT_FDCWD, native(root_).constData(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        // Only "not supported here" falls back to two renames; any other error is thrown.
        if (error != EINVAL && error != ENOSYS)
            throw UpdateError::installFailed(root_ + QStringLiteral(": ") + platform::systemErrorText(error));
        // A file system without exchange (some network ones): two renames, with the old tree back in
        // place if the second fails.
        const QString aside = staged + QStringLiteral(".old");
        if (::rename(native(root_).constData(), native(aside).constData()) != 0)
            throw UpdateError::installFailed(root_ + QStringLiteral(": ") + platform::systemErrorText(errno));
        if (::rename(native(staged).constData(), native(root_).constData()) != 0) {
            const int second = errno;
            ::rename(native(aside).constData(), native(root_).constData());
            throw UpdateError::installFailed(root_ + QStringLiteral(": ") + platform::systemErrorText(second));
        }
        // The old tree is removed after the new one is in place; a failed removal is not reported.
        QDir(aside).removeRecursively();
        return;
    }
    QDir(staged).removeRecursively();  // now the old tree
}
