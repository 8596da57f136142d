/*
 * Opens the import's file dialog at a start folder drawn from the settings, sized to fit the
 * primary screen, and stores the folder of an accepted choice for next time.
 */
#include "screens/library/dialogs/ImportFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>

namespace ImportFileDialog {

QString startFolder(const QString& lastUsed, const QString& music, const QString& home) {
    // Each candidate must be non-empty and an existing folder; the home folder is returned without
    // a check.
    for (const QString& folder : {lastUsed, music})
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    return home;
}

// On a 1024×600 free area the bound is 984×520, so 960×600 becomes 960×520; on 1920×1080 it stays
// 960×600.
QSize size(const QRect& available) {
    // No screen gives an invalid rect, and then the preferred size is used unchanged.
    if (!available.isValid()) return preferredSize;
    // Room for the window manager's frame around it.
    return preferredSize.boundedTo(available.size() - QSize(40, 80));
}

QList<QUrl> choose(const QString& title, const QStringList& nameFilters) {
    QSettings settings;
    const QString folder = startFolder(settings.value(QLatin1String(lastFolderKey)).toString(),
                                       QStandardPaths::writableLocation(QStandardPaths::MusicLocation),
                                       QDir::homePath());
    QFileDialog dialog(nullptr, title, folder);
    dialog.setObjectName(QStringLiteral("importFileDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(nameFilters);
    dialog.setViewMode(QFileDialog::Detail);
    QScreen* screen = QGuiApplication::primaryScreen();
    dialog.resize(size(screen ? screen->availableGeometry() : QRect()));
    // The places list shows whole names; the file names take the room the size, type and date leave.
    if (auto* splitter = dialog.findChild<QSplitter*>()) splitter->setSizes({200, dialog.width() - 200});
    // The name takes the room the size, type and date leave.
    if (auto* view = dialog.findChild<QTreeView*>()) {
        // Like the splitter lookup, this finds nothing when the dialog has no such view, and the
        // columns stay as they are.
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    // Cancelling leaves the remembered folder unchanged.
    if (dialog.exec() != QDialog::Accepted) return {};
    settings.setValue(QLatin1String(lastFolderKey), dialog.directory().absolutePath());
    return dialog.selectedUrls();
}

}  // namespace ImportFileDialog
