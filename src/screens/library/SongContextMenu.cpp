/*
 * Captures at construction everything a song-row menu shows: the targets, localized texts with
 * counts, whether the queue item shows and whether it removes, the check state of each category,
 * and whether export is enabled. Each action first checks the QPointer to the host's object before
 * using screen_, because the menu can outlive the screen. Actions read the player and the library
 * again when they run, so they act on the current state while the texts stay as they were at
 * opening.
 */
#include "screens/library/SongContextMenu.h"

#include "core/Localized.h"
#include "library/MusicLibrary.h"
#include "playback/engine/PlayerEngine.h"
#include "screens/library/MusicExport.h"
#include "screens/library/SongMenuHost.h"
#include "screens/library/dialogs/Prompt.h"

#include <QSet>

namespace {

QSet<QUuid> idsOf(const QList<Song>& songs) {
    QSet<QUuid> ids;
    for (const Song& song : songs) ids.insert(song.id);
    return ids;
}

}  // namespace

SongContextMenu::SongContextMenu(SongMenuHost& screen, const Song& clicked, QObject* parent)
    : QObject(parent), screenAlive_(screen.hostObject()), screen_(&screen), clicked_(clicked) {
    // A right-click on a selected row acts on the whole selection; on any other row it acts on
    // that song alone.
    targets_ = screen.selection().contains(clicked.id) ? screen.selectedSongs() : QList<Song>{clicked};
    // If the host returns no selected songs, the clicked song stays the target, so every action
    // has at least one song.
    if (targets_.isEmpty()) targets_ = {clicked};
    const int n = int(targets_.size());

    // The count is passed to the localized text for the plural forms.
    playText_ = n == 1 ? localized(QStringLiteral("common.play"))
                       : localized(QStringLiteral("library.play_selected"), n);
    deleteText_ = n == 1 ? localized(QStringLiteral("common.delete"))
                         : localized(QStringLiteral("library.delete_selected"), n);

    const PlayerEngine& player = screen.player();
    showQueueItem_ = player.isTemporaryQueue();
    if (showQueueItem_) {
        // QSet::contains with a set is true only when every target id is queued. Queue {a,b} with
        // targets {a,c} gives false, so the item adds.
        queueRemoves_ = idsOf(player.queue()).contains(idsOf(targets_));
        queueText_ = localized(queueRemoves_ ? QStringLiteral("library.move_out_of_playlist")
                                             : QStringLiteral("library.add_to_playlist"));
    }

    const QStringList names = screen.library().categories();
    if (names.isEmpty()) noCategoriesHint_ = localized(QStringLiteral("library.no_categories_hint"));
    for (const QString& name : names) {
        bool everyTarget = true;
        // A category is checked only when each target carries it; with one target it reflects that
        // song alone.
        for (const Song& song : targets_) everyTarget = everyTarget && song.categories.contains(name);
        categories_.append({name,
                            localized(everyTarget ? QStringLiteral("library.category_checked")
                                                  : QStringLiteral("library.category_unchecked"),
                                      name),
                            everyTarget});
    }
    // Read once at opening; a run that starts or ends later does not change the item.
    exportEnabled_ = !screen.exporter().isRunning();
}

QString SongContextMenu::categoriesText() const { return localized(QStringLiteral("library.add_to_category")); }
QString SongContextMenu::newCategoryText() const { return localized(QStringLiteral("library.new_category")); }
QString SongContextMenu::revealText() const { return localized(QStringLiteral("common.show_in_finder")); }
QString SongContextMenu::exportText() const { return localized(QStringLiteral("library.sync_to_apple_music")); }
QString SongContextMenu::shareText() const { return localized(QStringLiteral("library.airdrop")); }
QString SongContextMenu::shareAudioText() const { return localized(QStringLiteral("library.airdrop_audio_only")); }
QString SongContextMenu::shareWithLyricsText() const {
    return localized(QStringLiteral("library.airdrop_with_lyrics"));
}

void SongContextMenu::play() {
    if (!screenAlive_) return;
    // Two or more targets become a temporary queue that starts at the clicked song; a single
    // target goes through the screen's own play.
    if (targets_.size() >= 2)
        screen_->player().playTemporary(clicked_, targets_);
    else
        screen_->play(clicked_);
}

void SongContextMenu::toggleQueue() {
    if (!screenAlive_ || !showQueueItem_) return;
    PlayerEngine& player = screen_->player();
    if (queueRemoves_) {
        for (const Song& song : targets_) player.removeFromQueue(song);
        return;
    }
    // Checked again because the player may have left its temporary queue since the menu opened.
    if (!player.isTemporaryQueue()) return;
    QList<Song> queue = player.queue();
    QSet<QUuid> queued = idsOf(queue);
    for (const Song& song : targets_) {
        // The queued set grows inside the loop, so a song already queued or listed twice is
        // appended only once, in target order.
        if (queued.contains(song.id)) continue;
        queue.append(song);
        queued.insert(song.id);
    }
    // setQueue is called only when something was added.
    if (queue.size() != player.queue().size()) player.setQueue(queue);
}

void SongContextMenu::toggleCategory(const QString& name) {
    if (!screenAlive_) return;
    // The library's toggle is called once for each target.
    for (const Song& song : targets_) screen_->library().toggleCategory(name, song);
}

void SongContextMenu::newCategory() {
    if (!screenAlive_) return;
    const std::optional<QString> entered =
        screen_->prompt().text(localized(QStringLiteral("library.new_category_title")), QString(), QString());
    // The prompt waits for the user, so the screen may have gone in the meantime; it is checked
    // again.
    if (!screenAlive_ || !entered) return;
    // Surrounding spaces are dropped, and a name that is empty or only spaces does nothing.
    const QString name = entered->trimmed();
    if (name.isEmpty()) return;
    screen_->library().addCategory(name);
    // The new category is then applied to the targets through the same per-song toggle.
    toggleCategory(name);
}

void SongContextMenu::reveal() {
    if (screenAlive_) screen_->reveal(targets_);
}

void SongContextMenu::exportSongs() {
    if (screenAlive_) screen_->syncToAppleMusic(targets_);
}

void SongContextMenu::share(bool withLyrics) {
    if (screenAlive_) screen_->share(targets_, withLyrics);
}

void SongContextMenu::deleteSongs() {
    if (screenAlive_) screen_->deleteSongs(targets_);
}
