/*
 * Shows a folder by asking the session bus's file manager to select it, and falls back to opening
 * the folder through QDesktopServices. The fallback is taken at once when the bus is not
 * connected, or later when the asynchronous call finishes with an error, such as no service
 * answering.
 */
#include "app/FolderReveal.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QUrl>

namespace FolderReveal {

void show(const QString& folder, const QDBusConnection& bus) {
    const QUrl url = QUrl::fromLocalFile(folder);
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(url);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id: the folder's encoded file URL goes as the
    // only item, with an empty startup id.
    call << QStringList{QString::fromLatin1(url.toEncoded())} << QString();
    // Answered later: a file manager that is started for the call may take a while.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    // The watcher is parented to the application object so it outlives this function; the lambda
    // keeps its own copy of the URL for the same reason.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [url](QDBusPendingCallWatcher* w) {
        // Scheduled rather than immediate deletion, since the watcher is still emitting this
        // signal.
        w->deleteLater();
        if (w->isError()) QDesktopServices::openUrl(url);
    });
}

}  // namespace FolderReveal
