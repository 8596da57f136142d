#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

// The file dialog of the import: it opens in the folder the user last imported from, or in the Music
// folder the first time, large enough to show its columns. Modal; needs the QApplication.
namespace ImportFileDialog {

constexpr const char* lastFolderKey = "import.lastFolder";
constexpr QSize preferredSize{960, 600};

// The first of the last folder used, the Music folder and the home folder that exists.
QString startFolder(const QString& lastUsed, const QString& music, const QString& home);
// The preferred size, within the screen's free area.
QSize size(const QRect& available);

// The chosen files; empty when the user cancelled. Remembers the folder they were chosen in.
QList<QUrl> choose(const QString& title, const QStringList& nameFilters);

}  // namespace ImportFileDialog
