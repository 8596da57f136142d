#pragma once

#include <QDBusConnection>
#include <QString>

// Shows a folder to the user: selected in a window of its parent by the desktop's file manager
// (org.freedesktop.FileManager1.ShowItems); without one that answers, the folder is opened itself.
namespace FolderReveal {

void show(const QString& folder, const QDBusConnection& bus = QDBusConnection::sessionBus());

}  // namespace FolderReveal
