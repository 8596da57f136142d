/*
 * Reveals files in the desktop's file manager over D-Bus, or falls back to opening their folders.
 * reveal first asks the bus whether the FileManager1 service is running or can be started. If
 * neither is true, or if the asynchronous ShowItems call later answers with an error, each
 * distinct parent folder is handed to the folder opener. In both paths finished is emitted when
 * the work ends, so callers wait on the signal rather than on reveal's return.
 */
#include "screens/FileReveal.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString service = QStringLiteral("org.freedesktop.FileManager1");

void openWithDesktop(const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

}  // namespace

FileReveal::FileReveal(QObject* parent) : FileReveal(QDBusConnection::sessionBus(), &openWithDesktop, parent) {}

FileReveal::FileReveal(QDBusConnection bus, FolderOpener openFolder, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), openFolder_(std::move(openFolder)) {}

// For example, /a/x.mp3, /a/y.mp3 and /b/z.mp3 give /a and /b. absolutePath resolves a relative
// path against the current directory.
QStringList FileReveal::foldersOf(const QStringList& paths) {
    QStringList folders;
    for (const QString& path : paths) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!folders.contains(folder)) folders.append(folder);
    }
    return folders;
}

void FileReveal::openFolders(const QStringList& paths) {
    for (const QString& folder : foldersOf(paths)) openFolder_(folder);
    Q_EMIT finished();
}

// An empty list returns without emitting finished. The two availability queries are synchronous
// calls that wait for the bus to answer.
void FileReveal::reveal(const QStringList& paths) {
    if (paths.isEmpty()) return;
    QDBusConnectionInterface* names = bus_.isConnected() ? bus_.interface() : nullptr;
    const bool available = names && (names->isServiceRegistered(service).value() ||
                                     names->activatableServiceNames().value().contains(service));
    if (!available) {
        openFolders(paths);
        return;
    }
    QStringList uris;
    for (const QString& path : paths) uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    // ShowItems takes the list of file URIs followed by a startup identifier, which is passed
    // empty here.
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // The watcher is a child of this object and is deleted after its answer. paths is captured by
    // value because the caller's list may be gone by the time the answer arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, paths](QDBusPendingCallWatcher* self) {
        self->deleteLater();
        if (self->isError())
            openFolders(paths);
        else
            Q_EMIT finished();
    });
}
