#include "screens/library/LibraryMenus.h"

#include "core/Localized.h"
#include "screens/library/LibraryScreen.h"
#include "screens/library/SongContextMenu.h"
#include "ui/SystemSymbols.h"

#include <QMenu>
#include <QPointer>

namespace LibraryMenus {

void fillSongMenu(QMenu& menu, SongContextMenu& songMenu) {
    QPointer<SongContextMenu> target(&songMenu);
    const auto run = [target](void (SongContextMenu::*action)()) {
        return [target, action] {
            if (target) (target->*action)();
        };
    };
    menu.addAction(songMenu.playText(), run(&SongContextMenu::play));
    if (songMenu.showQueueItem()) menu.addAction(songMenu.queueText(), run(&SongContextMenu::toggleQueue));

    QMenu* categories = menu.addMenu(songMenu.categoriesText());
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

void fillCategoryMenu(QMenu& menu, LibraryScreen& screen, const QString& category) {
    QPointer<LibraryScreen> target(&screen);
    menu.addAction(localized(QStringLiteral("library.rename_category_menu")), [target, category] {
        if (target) target->renameCategory(category);
    });
    menu.addAction(localized(QStringLiteral("library.delete_category")), [target, category] {
        if (target) target->deleteCategory(category);
    });
}

void fillShareMenu(QMenu& menu, LibraryScreen& screen) {
    QPointer<LibraryScreen> target(&screen);
    menu.addAction(QIcon::fromTheme(SystemSymbols::iconName(u"music.note")), localized(QStringLiteral("library.airdrop_audio_only")),
                   [target] {
                       if (target) target->shareSelected(false);
                   });
    menu.addAction(QIcon::fromTheme(SystemSymbols::iconName(u"text.alignleft")),
                   localized(QStringLiteral("library.airdrop_with_lyrics")), [target] {
                       if (target) target->shareSelected(true);
                   });
}

void popup(QMenu* menu, QPoint at) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

}  // namespace LibraryMenus
