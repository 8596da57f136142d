/*
 * Filters the fixed candidate list by the search into rows_, whose shown songs also give the order
 * that Shift ranges follow. The selection lives in selection_ and is copied into the rows' marks
 * after each toggle. add emits the chosen identifiers only when there are any.
 */
#include "screens/library/sheets/AddSongsSheet.h"

#include "core/Localized.h"
#include "screens/library/SearchText.h"

AddSongsSheet::AddSongsSheet(QString category, QList<Song> candidates, QObject* parent)
    : QObject(parent),
      category_(std::move(category)),
      candidates_(std::move(candidates)),
      texts_(lookUpTexts(textTable())) {
    // Starts with every candidate listed, as for an empty search.
    rows_.setSongs(candidates_);
}

const ScreenTextTable& AddSongsSheet::textTable() {
    static const ScreenTextTable table = {
        {QStringLiteral("searchPlaceholder"), QStringLiteral("library.sheet_search_placeholder")},
        {QStringLiteral("cancel"), QStringLiteral("common.cancel")},
        {QStringLiteral("add"), QStringLiteral("common.add")},
    };
    return table;
}

QString AddSongsSheet::title() const { return localized(QStringLiteral("library.add_to_category_title"), category_); }

QString AddSongsSheet::countText() const {
    return localized(QStringLiteral("library.selected_count_simple"), int(selection_.ids().size()));
}

QString AddSongsSheet::emptyText() const {
    // No candidates at all means every song is already in the category; otherwise the search
    // matched nothing.
    return localized(candidates_.isEmpty() ? QStringLiteral("library.all_songs_in_category")
                                           : QStringLiteral("library.no_match"));
}

void AddSongsSheet::setSearch(const QString& search) {
    // An unchanged search leaves the rows as they are.
    if (search == search_) return;
    search_ = search;
    // setSongs replays the narrowing as row changes where it can, so a view keeps the rows that
    // stay.
    rows_.setSongs(matched());
    Q_EMIT searchChanged();
}

QList<Song> AddSongsSheet::matched() const {
    const QString key = SearchText::key(search_.trimmed());
    // A search of only spaces, or one whose key comes out empty, lists every candidate.
    if (key.isEmpty()) return candidates_;
    QList<Song> kept;
    for (const Song& song : candidates_)
        if (SearchText::key(song.displayTitle()).contains(key) || SearchText::key(song.album).contains(key) ||
            SearchText::key(song.artist).contains(key))
            kept.append(song);
    return kept;
}

QList<QUuid> AddSongsSheet::matchedIds() const {
    QList<QUuid> ids;
    for (const Song& song : rows_.songs()) ids.append(song.id);
    return ids;
}

void AddSongsSheet::toggle(const Song& song, bool shift) {
    // Ranges run over the rows shown now, so a Shift-click spans only songs the search lets
    // through.
    selection_.toggle(matchedIds(), song.id, shift);
    rows_.setSelected(selection_.ids());
    Q_EMIT selectionChanged();
}

void AddSongsSheet::toggleRow(int row, bool shift) {
    // Rows outside the list are ignored.
    if (row < 0 || row >= rows_.count()) return;
    toggle(rows_.songAt(row), shift);
}

void AddSongsSheet::add() {
    if (canAdd()) Q_EMIT added(selection_.ids());
}

void AddSongsSheet::cancel() { Q_EMIT cancelled(); }
