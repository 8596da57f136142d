/*
 * Coordinates the library screen's state and actions. Library changes feed songFilter_, refilter()
 * selects songs by the sidebar filter and the search into songs_, and listChanged then refreshes
 * the count, the empty text and the toolbar. The selection is kept as song ids in selection_ and
 * copied into songs_ on every change, so refiltering leaves it alone. The player's current song,
 * playing state and temporary queue are mirrored into songs_ from its signals. The add-songs and
 * export sheets exist only while shown and are announced through their own signals.
 */
#include "screens/library/LibraryScreen.h"

#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "desktop/FileReveal.h"
#include "desktop/FileSharing.h"
#include "library/MusicLibrary.h"
#include "playback/engine/PlayerEngine.h"
#include "screens/library/KeptSongsAlert.h"
#include "screens/library/LibraryMenus.h"
#include "screens/library/MusicExport.h"
#include "screens/library/SongContextMenu.h"
#include "screens/library/dialogs/ImportFileDialog.h"
#include "screens/library/dialogs/ImportFilter.h"
#include "screens/library/dialogs/Prompt.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

LibraryScreen::LibraryScreen(MusicLibrary& library, PlayerEngine& player, MusicExport& exporter, Prompt& prompt,
                             FileReveal& reveal, QObject* parent)
    : QObject(parent),
      library_(library),
      player_(player),
      exporter_(exporter),
      prompt_(prompt),
      reveal_(reveal),
      sidebar_(library, prompt),
      toolbar_({.addSongs = [this] { openAddSongs(); },
                .moveToLocal = [this] { moveRecordingsToLocal(); },
                .deleteSongs = [this] { deleteSelected(); },
                .exportSongs = [this] { exportSelected(); },
                .share = [this](bool withLyrics) { shareSelected(withLyrics); },
                .importSongs = [this] { chooseFilesToImport(); },
                .rescan = [this] { rescan(); }}),
      texts_(lookUpTexts(textTable())) {
    // Any change to the list, the selection or the counts re-reads the toolbar's state.
    connect(this, &LibraryScreen::listChanged, this, &LibraryScreen::updateToolbar);
    connect(&sidebar_, &SidebarModel::selectedChanged, this, [this] {
        // The list is refiltered before filterChanged, so anything that reacts to the new title
        // already sees the matching list.
        refilter();
        Q_EMIT filterChanged();
    });
    connect(&sharing_, &FileSharing::failed, this, [this] {
        prompt_.alert(localized(QStringLiteral("library.airdrop_error_title")),
                      localized(QStringLiteral("library.airdrop_error_message")));
    });
    connect(&library_, &MusicLibrary::songsChanged, this, &LibraryScreen::libraryChanged);
    connect(&library_, &MusicLibrary::categoriesChanged, this, &LibraryScreen::libraryChanged);
    connect(&library_, &MusicLibrary::isScanningChanged, this, &LibraryScreen::isScanningChanged);
    // When scanning ends on an empty library, emptyText changes from blank to the empty-library
    // text although no song changed, so listChanged has to be sent here.
    connect(&library_, &MusicLibrary::isScanningChanged, this, [this] {
        if (library_.songs().isEmpty()) Q_EMIT listChanged();  // the empty state's text
    });
    connect(&player_, &PlayerEngine::currentSongChanged, this, [this] {
        const std::optional<Song> current = player_.currentSong();
        songs_.setCurrentSong(current ? std::optional<QUuid>(current->id) : std::nullopt);
    });
    connect(&player_, &PlayerEngine::isPlayingChanged, this, [this] { songs_.setPlaying(player_.isPlaying()); });
    // The marks depend both on the queue's songs and on whether the queue is temporary, so both
    // signals rerun queueChanged.
    connect(&player_, &PlayerEngine::queueChanged, this, &LibraryScreen::queueChanged);
    connect(&player_, &PlayerEngine::isTemporaryQueueChanged, this, &LibraryScreen::queueChanged);
    // A running export disables the toolbar's export control.
    connect(&exporter_, &MusicExport::isRunningChanged, this, &LibraryScreen::updateToolbar);
    // The fixed titles and the unknown artist and album are texts of the language.
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, [this] {
        libraryChanged();
        Q_EMIT filterChanged();
    });

    // Signals only report later changes, so the player's and the library's present state is copied
    // in once here.
    if (const std::optional<Song> current = player_.currentSong()) songs_.setCurrentSong(current->id);
    songs_.setPlaying(player_.isPlaying());
    queueChanged();
    libraryChanged();
    updateToolbar();
}

// A sheet that goes away with the screen is dismissed like any other: the summary it showed is cleared.
LibraryScreen::~LibraryScreen() {
    if (exportSheet_) exporter_.clearSummary();
}

void LibraryScreen::libraryChanged() {
    // songFilter_ gets the fresh library before refilter selects from it.
    songFilter_.setSongs(library_.songs());
    refilter();
}

void LibraryScreen::refilter() {
    // filter() is empty when the sidebar has no selection; the result replaces songs_, which is
    // what filtered() returns.
    songs_.setSongs(songFilter_.select(filter(), search_));
    Q_EMIT listChanged();
}

void LibraryScreen::queueChanged() {
    QSet<QUuid> queued;
    // Rows are marked only for a temporary queue; otherwise queued stays empty and every mark is
    // cleared.
    if (player_.isTemporaryQueue())
        for (const Song& song : player_.queue()) queued.insert(song.id);
    songs_.setQueued(queued);
}

void LibraryScreen::selectionChanged() {
    songs_.setSelected(selection_.ids());
    Q_EMIT listChanged();
}

void LibraryScreen::setFilter(const std::optional<LibraryFilter>& filter) { sidebar_.setSelected(filter); }

// With no sidebar selection the title is the All filter's title.
QString LibraryScreen::title() const { return filter().value_or(LibraryFilter::all()).title(); }

bool LibraryScreen::isScanning() const { return library_.isScanning(); }

void LibraryScreen::setSearch(const QString& search) {
    // Setting the same text again neither refilters nor notifies.
    if (search == search_) return;
    search_ = search;
    refilter();
    Q_EMIT searchChanged();
}

QList<Song> LibraryScreen::selectedSongs() const {
    QList<Song> selected;
    // Walking the list rather than the set gives list order: selection {a, c} over the list [c, b,
    // a] yields [c, a], and a selected song that the filter hides is left out.
    for (const Song& song : filtered())
        if (selection_.ids().contains(song.id)) selected.append(song);
    return selected;
}

QList<QUuid> LibraryScreen::listedIds() const {
    QList<QUuid> ids;
    ids.reserve(filtered().size());
    for (const Song& song : filtered()) ids.append(song.id);
    return ids;
}

QString LibraryScreen::countText() const {
    if (selection_.ids().isEmpty()) return localized(QStringLiteral("library.song_count"), int(filtered().size()));
    // The selected figure is the size of the id set, which also counts selected songs the filter
    // hides; for example, 3 ids with 10 listed songs passes (3, 10).
    return localized(QStringLiteral("library.selected_count"), int(selection_.ids().size()), int(filtered().size()));
}

QString LibraryScreen::emptyText() const {
    if (!library_.songs().isEmpty()) return localized(QStringLiteral("library.no_match"));
    // While the index is read at launch the library is not known to be empty; the header shows it is busy.
    return library_.isScanning() ? QString() : localized(QStringLiteral("library.empty_library"));
}

void LibraryScreen::updateToolbar() {
    const QList<Song>& songs = library_.songs();
    // Recordings are looked for in the whole library, not only among the listed songs.
    const bool recordings = std::any_of(songs.begin(), songs.end(), [](const Song& song) { return song.recorded; });
    toolbar_.setState({filter(), recordings, !selection_.ids().isEmpty(), exporter_.isRunning()});
}

void LibraryScreen::clickRow(int row, int modifiers) {
    // Rows index songs_, the listed songs; a row outside them is ignored.
    if (row < 0 || row >= songs_.count()) return;
    int flags = ListSelection::none;
    if (modifiers & Qt::ControlModifier) flags |= ListSelection::control;
    if (modifiers & Qt::ShiftModifier) flags |= ListSelection::shift;
    selection_.click(listedIds(), songs_.songAt(row).id, flags);
    selectionChanged();
}

void LibraryScreen::activateRow(int row) {
    if (row >= 0 && row < songs_.count()) play(songs_.songAt(row));
}

void LibraryScreen::play(const Song& song) {
    // The song becomes the only selection, and the whole listed list goes to the player with it.
    selection_.selectOnly(song.id);
    selectionChanged();
    player_.play(song, filtered());
}

int LibraryScreen::stepSelection(int delta, bool extend) {
    const int row = selection_.step(listedIds(), delta, extend);
    // A negative row means there is nothing to keep in view, and then listChanged is not sent.
    if (row >= 0) selectionChanged();
    return row;
}

void LibraryScreen::playCurrent() {
    const std::optional<QUuid>& current = selection_.current();
    // Plays only when the keyboard's current song is still selected; if the filter hides it,
    // indexOf gives -1 and activateRow ignores it.
    if (current && selection_.ids().contains(*current)) activateRow(listedIds().indexOf(*current));
}

void LibraryScreen::selectAll() {
    selection_.selectAll(listedIds());
    selectionChanged();
}

void LibraryScreen::clearSelection() {
    selection_.clear();
    selectionChanged();
}

void LibraryScreen::deleteSelected() { deleteSongs(selectedSongs()); }

void LibraryScreen::deleteSongs(const QList<Song>& songs) {
    if (songs.isEmpty()) return;
    // A single song is named in the title; several are only counted.
    const QString title = songs.size() == 1
                              ? localized(QStringLiteral("library.delete_confirm_title"), songs.first().displayName())
                              : localized(QStringLiteral("library.delete_confirm_title_multiple"), int(songs.size()));
    if (!prompt_.confirm(title, localized(QStringLiteral("library.delete_confirm_message")),
                         localized(QStringLiteral("common.delete"))))
        return;
    // The library reports the songs it kept after deleting. The screen may be gone by then, hence
    // the QPointer, and an empty kept list shows no alert.
    library_.deleteSongs(songs, [screen = QPointer<LibraryScreen>(this)](const QList<MusicLibrary::KeptSong>& kept) {
        if (!screen || kept.isEmpty()) return;
        const KeptSongsAlert alert = KeptSongsAlert::of(kept);
        screen->prompt_.alert(alert.title, alert.message);
    });
    QSet<QUuid> ids;
    for (const Song& song : songs) ids.insert(song.id);
    // The ids leave the selection right away, before the library's report arrives.
    selection_.remove(ids);
    selectionChanged();
}

void LibraryScreen::syncToAppleMusic(const QList<Song>& songs) {
    // A sync is refused while one is already running, before any confirmation is asked.
    if (songs.isEmpty() || exporter_.isRunning()) return;
    if (!prompt_.confirm(localized(QStringLiteral("library.sync_confirm_title")),
                         localized(QStringLiteral("library.sync_confirm_message"), int(songs.size())),
                         localized(QStringLiteral("library.sync_to_apple_music"))))
        return;
    // The sheet is made only once; a sync while it is open reuses it and sends no
    // exportSheetChanged.
    if (!exportSheet_) {
        exportSheet_ =
            std::make_unique<ExportSheet>(exporter_, [this](const QString& folder) { reveal_.reveal({folder}); });
        connect(exportSheet_.get(), &ExportSheet::closeRequested, this, &LibraryScreen::closeExportSheet);
        Q_EMIT exportSheetChanged();
    }
    exporter_.sync(songs, library_.libraryRoot());
}

void LibraryScreen::closeExportSheet() {
    if (!exportSheet_) return;
    // The sheet may be the sender of the closeRequested being handled now, so it is deleted later
    // from the event loop. The pointer is already null when the signal goes out, so readers see no
    // sheet.
    exportSheet_.release()->deleteLater();
    Q_EMIT exportSheetChanged();
    exporter_.clearSummary();
}

void LibraryScreen::share(const QList<Song>& songs, bool withLyrics) {
    sharing_.share(FileSharing::items(songs, library_.libraryRoot(), withLyrics));
}

void LibraryScreen::reveal(const QList<Song>& songs) {
    QStringList paths;
    // Paths are joined by hand: the root /Music and the relative path a/b.mp3 give /Music/a/b.mp3.
    for (const Song& song : songs) paths.append(library_.libraryRoot() + QLatin1Char('/') + song.relativePath);
    reveal_.reveal(paths);
}

void LibraryScreen::importFiles(const QList<QUrl>& files) {
    QStringList paths;
    for (const QUrl& url : files)
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    if (!paths.isEmpty()) library_.importFiles(paths);
}

void LibraryScreen::moveRecordingsToLocal() {
    library_.moveRecordingsToLocal([screen = QPointer<LibraryScreen>(this)](int moved) {
        // When at least one recording moved, the sidebar switches to Local to show it, provided
        // the screen still exists.
        if (screen && moved > 0) screen->setFilter(LibraryFilter::local());
    });
}

void LibraryScreen::rescan() { library_.rescan(); }

void LibraryScreen::openAddSongs() {
    const std::optional<LibraryFilter>& chosen = filter();
    // Only a category filter has songs to add to, and only one sheet is open at a time.
    if (!chosen || chosen->kind() != LibraryFilter::Kind::category || addSongsSheet_) return;
    const QString name = chosen->name();
    QList<Song> candidates;
    // The candidates are the library's songs that are not yet in the category, whatever the search
    // is.
    for (const Song& song : library_.songs())
        if (!song.categories.contains(name)) candidates.append(song);
    addSongsSheet_ = std::make_unique<AddSongsSheet>(name, candidates);
    // name is copied into the slot, so a later change of filter does not redirect the addition.
    connect(addSongsSheet_.get(), &AddSongsSheet::added, this, [this, name](const QSet<QUuid>& ids) {
        library_.addToCategory(name, ids);
        closeAddSongs();
    });
    connect(addSongsSheet_.get(), &AddSongsSheet::cancelled, this, &LibraryScreen::closeAddSongs);
    Q_EMIT addSongsSheetChanged();
}

void LibraryScreen::closeAddSongs() {
    if (!addSongsSheet_) return;
    // The same deferred deletion as for the export sheet, since the sheet's own signal leads here.
    addSongsSheet_.release()->deleteLater();
    Q_EMIT addSongsSheetChanged();
}

std::unique_ptr<SongContextMenu> LibraryScreen::contextMenu(int row) {
    // An unlisted row gives no menu, and popupContextMenu then opens nothing.
    if (row < 0 || row >= songs_.count()) return nullptr;
    return std::make_unique<SongContextMenu>(*this, songs_.songAt(row));
}

void LibraryScreen::popupContextMenu(int row, QPointF at) {
    if (std::unique_ptr<SongContextMenu> menu = contextMenu(row))
        LibraryMenus::popupSongMenu(std::move(menu), at.toPoint());
}

void LibraryScreen::chooseFilesToImport() {
    const QList<QUrl> files = ImportFileDialog::choose(localized(QStringLiteral("library.import_panel_message")),
                                                       ImportFilter::nameFilters());
    importFiles(files);
}

const ScreenTextTable& LibraryScreen::textTable() {
    // Maps the key that QML reads from texts to its localized string key.
    static const ScreenTextTable table = {
        {QStringLiteral("searchPlaceholder"), QStringLiteral("library.search_placeholder")},
    };
    return table;
}
