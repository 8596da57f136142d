/*
 * Builds the library screen's popup menus from QMenu actions and opens them at a screen point. The
 * song menu takes its labels, enabled states and actions from a SongContextMenu, while the
 * category and share menus wrap the functions handed in. Each popup function creates a parentless
 * menu, fills it through the matching fill function and shows it without waiting, and the menu
 * deletes itself when it closes.
 */
#include "screens/library/LibraryMenus.h"

#include "core/Localized.h"
#include "screens/library/SongContextMenu.h"
#include "ui/SystemSymbols.h"

#include <QMenu>
#include <QPointer>

namespace {

void popup(QMenu* menu, QPoint at) {
    // Nothing keeps the pointer once popup returns, so the menu has to free itself when it is
    // dismissed or an entry is chosen.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

}  // namespace

namespace LibraryMenus {

void fillSongMenu(QMenu& menu, SongContextMenu& songMenu) {
    // Each entry holds a QPointer, so a trigger that arrives after the SongContextMenu is gone
    // does nothing; run turns a member such as &SongContextMenu::play into a slot that calls it
    // only while target lives.
    QPointer<SongContextMenu> target(&songMenu);
    const auto run = [target](void (SongContextMenu::*action)()) {
        return [target, action] {
            if (target) (target->*action)();
        };
    };
    menu.addAction(songMenu.playText(), run(&SongContextMenu::play));
    if (songMenu.showQueueItem()) menu.addAction(songMenu.queueText(), run(&SongContextMenu::toggleQueue));

    QMenu* categories = menu.addMenu(songMenu.categoriesText());
    // The disabled hint appears only when there is hint text; the separator and the new category
    // entry always follow the categories.
    if (!songMenu.noCategoriesHint().isEmpty()) categories->addAction(songMenu.noCategoriesHint())->setEnabled(false);
    for (const SongContextMenu::CategoryItem& item : songMenu.categories())
        categories->addAction(item.text, [target, name = item.name] {
            if (target) target->toggleCategory(name);
        });
    categories->addSeparator();
    categories->addAction(songMenu.newCategoryText(), run(&SongContextMenu::newCategory));

    menu.addAction(songMenu.revealText(), run(&SongContextMenu::reveal));
    menu.addAction(songMenu.exportText(), run(&SongContextMenu::exportSongs))->setEnabled(songMenu.exportEnabled());
    QMenu* share = menu.addMenu(songMenu.shareText());
    share->addAction(songMenu.shareAudioText(), [target] {
        if (target) target->share(false);
    });
    share->addAction(songMenu.shareWithLyricsText(), [target] {
        if (target) target->share(true);
    });
    menu.addSeparator();
    menu.addAction(songMenu.deleteText(), run(&SongContextMenu::deleteSongs));
}

void fillCategoryMenu(QMenu& menu, std::function<void()> rename, std::function<void()> remove) {
    menu.addAction(localized(QStringLiteral("library.rename_category_menu")), std::move(rename));
    menu.addAction(localized(QStringLiteral("library.delete_category")), std::move(remove));
}

void fillShareMenu(QMenu& menu, std::function<void(bool withLyrics)> share) {
    menu.addAction(QIcon::fromTheme(SystemSymbols::iconName(u"music.note")),
                   localized(QStringLiteral("library.airdrop_audio_only")), [share] { share(false); });
    menu.addAction(QIcon::fromTheme(SystemSymbols::iconName(u"text.alignleft")),
                   localized(QStringLiteral("library.airdrop_with_lyrics")), [share] { share(true); });
}

void popupSongMenu(std::unique_ptr<SongContextMenu> songMenu, QPoint at) {
    auto* menu = new QMenu;
    // Parenting songMenu to the menu before the unique_ptr lets go hands it to Qt's object tree,
    // so it is deleted with the menu and only once.
    songMenu->setParent(menu);
    fillSongMenu(*menu, *songMenu.release());
    popup(menu, at);
}

void popupCategoryMenu(std::function<void()> rename, std::function<void()> remove, QPoint at) {
    auto* menu = new QMenu;
    fillCategoryMenu(*menu, std::move(rename), std::move(remove));
    popup(menu, at);
}

void popupShareMenu(std::function<void(bool withLyrics)> share, QPoint at) {
    auto* menu = new QMenu;
    fillShareMenu(*menu, std::move(share));
    popup(menu, at);
}

}  // namespace LibraryMenus
