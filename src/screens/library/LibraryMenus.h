#pragma once

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class SongContextMenu;

// The library screen's popup menus as real menus: a song's context menu, a category's menu in the
// sidebar and the toolbar's sharing menu. Filling is apart from opening, so tests read the entries.
namespace LibraryMenus {

void fillSongMenu(QMenu& menu, SongContextMenu& songMenu);
// The screen's actions come as functions, which decide themselves whether the screen is still there.
void fillCategoryMenu(QMenu& menu, std::function<void()> rename, std::function<void()> remove);
void fillShareMenu(QMenu& menu, std::function<void(bool withLyrics)> share);

// Each opens its menu at a screen position without waiting; the menu deletes itself when it closes.
void popupSongMenu(std::unique_ptr<SongContextMenu> songMenu, QPoint at);  // the menu keeps songMenu
void popupCategoryMenu(std::function<void()> rename, std::function<void()> remove, QPoint at);
void popupShareMenu(std::function<void(bool withLyrics)> share, QPoint at);

}  // namespace LibraryMenus
