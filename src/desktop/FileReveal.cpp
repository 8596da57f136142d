/*
 * Asks the FileManager1 service on the session bus to show the given paths. When the bus is not
 * connected or the call returns an error, it instead opens each distinct containing folder through
 * the injected opener. Each call with a non-empty list ends in one finished signal; an empty list
 * returns without one.
 */
#include "desktop/FileReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString service = QStringLiteral("org.freedesktop.FileManager1");

void openWithDesktop(const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

}  // namespace

// The default constructor uses the session bus and the desktop's URL handler.
FileReveal::FileReveal(QObject* parent) : FileReveal(QDBusConnection::sessionBus(), &openWithDesktop, parent) {}

FileReveal::FileReveal(QDBusConnection bus, FolderOpener openFolder, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), openFolder_(std::move(openFolder)) {}

QStringList FileReveal::foldersOf(const QStringList& paths) {
    QStringList folders;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // A directory counts as its own folder; anything else, including a path that does not
        // exist, counts as its parent: /a/b.mp3 gives /a.
        const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
        // Duplicates are dropped in first-seen order, so two songs from one album open that folder
        // once.
        if (!folders.contains(folder)) folders.append(folder);
    }
    return folders;
}

void FileReveal::openFolders(const QStringList& paths) {
    for (const QString& folder : foldersOf(paths)) openFolder_(folder);
    // The opener returns nothing, so finished is emitted once every folder has been handed to it.
    Q_EMIT finished();
}

void FileReveal::reveal(const QStringList& paths) {
    if (paths.isEmpty()) return;
    if (!bus_.isConnected()) {
        openFolders(paths);
        return;
    }
    QStringList uris;
    // ShowItems takes URIs, so each path is fully encoded; a space becomes %20.
    for (const QString& path : paths) uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    // The second argument, the startup id, is passed empty.
    call << uris << QString();
    // Answered later: the bus may start a file manager for the call, or say that none is there.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // paths is captured by value for the fallback. The watcher is a child of this object, so it
    // cannot outlive the object.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, paths](QDBusPendingCallWatcher* self) {
        // deleteLater is used because the watcher is still emitting when this runs.
        self->deleteLater();
        if (self->isError())
            openFolders(paths);
        else
            Q_EMIT finished();
    });
}
