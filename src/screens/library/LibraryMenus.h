#pragma once

#include <QPoint>
#include <QString>

class LibraryScreen;
class QMenu;
class SongContextMenu;

// The library screen's popup menus as real menus: a song's context menu, a category's menu in the
// sidebar and the toolbar's sharing menu. Filling is apart from opening, so tests read the entries.
namespace LibraryMenus {

void fillSongMenu(QMenu& menu, SongContextMenu& songMenu);
void fillCategoryMenu(QMenu& menu, LibraryScreen& screen, const QString& category);
void fillShareMenu(QMenu& menu, LibraryScreen& screen);

// Opens a filled menu at a screen position without waiting; the menu deletes itself when it closes.
void popup(QMenu* menu, QPoint at);

}  // namespace LibraryMenus
