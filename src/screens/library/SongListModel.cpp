/*
 * Keeps one row per song and turns each new list into the smallest set of row removals, insertions
 * and refreshes a view can follow, falling back to a reset when it cannot. While ranges are
 * applied, rowCount, songAt and data read through rowSource_, so each state a view sees between
 * begin and end signals holds together: rows not yet removed still show their old song. rows_ maps
 * identifiers to rows and is rebuilt after every list change. The player and selection marks are
 * sets of identifiers, and their setters refresh only the rows whose marks flipped.
 */
#include "screens/library/SongListModel.h"

#include <algorithm>
#include <utility>

namespace {

// Beyond this many separate ranges a reset is cheaper for a view than replaying each one.
constexpr int maxRangesAsChanges = 64;

// Inclusive on both ends: {2, 3} covers two rows.
struct Range {
    int first, last;
};

// Contiguous runs of the rows for which `pick` holds, front to back.
template <typename Pick>
QList<Range> rangesOf(int count, Pick pick) {
    QList<Range> ranges;
    for (int row = 0; row < count; ++row) {
        if (!pick(row)) continue;
        // A picked row extends the last run only when it directly follows it; picks at rows 2, 3
        // and 5 give {2, 3} and {5, 5}.
        if (!ranges.isEmpty() && ranges.last().last == row - 1)
            ranges.last().last = row;
        else
            ranges.append({row, row});
    }
    return ranges;
}

}  // namespace

SongListModel::SongListModel(QObject* parent) : QAbstractListModel(parent) {}

int SongListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // During an applied change the count follows the rows applied so far, not the final list.
    return int(applying_ ? rowSource_.size() : songs_.size());
}

const Song& SongListModel::songAt(int row) const {
    if (!applying_) return songs_[row];
    const int source = rowSource_[row];
    // Non-negative sources index the new list (inserted rows); negative ones are -1 - index into
    // the list before, so -1 is its first song.
    return source >= 0 ? songs_[source] : before_[-1 - source];
}

QVariant SongListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Song& song = songAt(index.row());
    const bool isCurrent = current_ && *current_ == song.id;
    switch (role) {
    case Qt::DisplayRole:
    case titleRole: return song.displayTitle();
    case subtitleRole: return subtitle(song);
    case categoriesRole: return song.categories;
    case durationTextRole: return song.durationText();
    case isCurrentRole: return isCurrent;
    case statusSymbolRole:
        return isCurrent && playing_ ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("music.note");
    case isQueuedRole: return queued_.contains(song.id);
    case isSelectedRole: return selected_.contains(song.id);
    default: return {};
    }
}

QHash<int, QByteArray> SongListModel::roleNames() const {
    return {
        {titleRole, "title"},           {subtitleRole, "subtitle"},
        {categoriesRole, "categories"}, {durationTextRole, "durationText"},
        {isCurrentRole, "isCurrent"},   {statusSymbolRole, "statusSymbol"},
        {isQueuedRole, "isQueued"},     {isSelectedRole, "isSelected"},
    };
}

QString SongListModel::subtitle(const Song& song) {
    if (song.artist.isEmpty()) return song.album;
    if (song.album.isEmpty()) return song.artist;
    return song.artist + QStringLiteral(" · ") + song.album;
}

void SongListModel::setSongs(const QList<Song>& songs) {
    // On false nothing has been touched yet, so the reset replaces the list and rebuilds the row
    // index.
    if (!applyAsChanges(songs)) {
        beginResetModel();
        songs_ = songs;
        reindex();
        endResetModel();
    }
}

// Removals, then insertions, then refreshes; false (nothing done) when the songs that stay changed their
// order or the change is too scattered. Only a list of row sources moves while the ranges are applied;
// the songs themselves are never shifted.
bool SongListModel::applyAsChanges(const QList<Song>& songs) {
    QHash<QUuid, int> newRows;
    newRows.reserve(songs.size());
    for (int row = 0; row < songs.size(); ++row) newRows.insert(songs[row].id, row);

    // The songs that stay must keep their order.
    int lastNewRow = -1;
    for (const Song& song : std::as_const(songs_)) {
        const int row = newRows.value(song.id, -1);
        if (row < 0) continue;
        // A staying song whose new row is smaller than an earlier staying song's has moved, and
        // moves are not replayed. Old [A, B] with new [B, A] puts A at 1, then B at 0, and returns
        // false.
        if (row < lastNewRow) return false;
        lastNewRow = row;
    }

    // Both range lists are worked out against the old songs_ and rows_, before anything is
    // swapped.
    const QList<Range> removed = rangesOf(count(), [&](int row) { return !newRows.contains(songs_.at(row).id); });
    const QList<Range> inserted = rangesOf(int(songs.size()), [&](int row) { return !rows_.contains(songs[row].id); });
    if (removed.size() + inserted.size() > maxRangesAsChanges) return false;

    // From here songs_ is the new list and before_ the old one; every row starts out pointing at
    // its old song.
    before_ = std::exchange(songs_, songs);
    applying_ = true;
    rowSource_.resize(before_.size());
    for (int row = 0; row < before_.size(); ++row) rowSource_[row] = -1 - row;
    // Back to front, so removing a later range leaves the row numbers of earlier ranges valid.
    for (auto range = removed.crbegin(); range != removed.crend(); ++range) {
        beginRemoveRows({}, range->first, range->last);
        rowSource_.remove(range->first, range->last - range->first + 1);
        endRemoveRows();
    }
    // Every row before an inserted range is already in place, so the new rows' numbers hold as they come.
    for (const Range& range : inserted) {
        beginInsertRows({}, range.first, range.last);
        rowSource_.insert(range.first, range.last - range.first + 1, 0);
        // New rows point at their own index in the new list. Old [A, B, C, D] with new [A, C, E,
        // D]: rowSource_ goes [-1, -2, -3, -4], then [-1, -3, -4] once B leaves, then [-1, -3, 2,
        // -4] once E is inserted at 2.
        for (int row = range.first; row <= range.last; ++row) rowSource_[row] = row;
        endInsertRows();
    }

    QList<bool> changed(songs_.size(), false);
    // Only staying rows are compared, old song against new; inserted rows were already announced
    // as new.
    for (int row = 0; row < songs_.size(); ++row)
        if (const int source = rowSource_[row]; source < 0) changed[row] = !(before_.at(-1 - source) == songs_.at(row));
    // Clearing applying_ before reindex and the dataChanged signals makes data read songs_
    // directly again.
    applying_ = false;
    rowSource_.clear();
    before_.clear();
    reindex();
    // Changed rows are reported as contiguous runs rather than one signal each.
    for (const Range& range : rangesOf(count(), [&](int row) { return changed[row]; }))
        Q_EMIT dataChanged(index(range.first), index(range.last));
    return true;
}

void SongListModel::reindex() {
    rows_.clear();
    rows_.reserve(songs_.size());
    for (int row = 0; row < songs_.size(); ++row) rows_.insert(songs_.at(row).id, row);
}

void SongListModel::refreshRows(const QSet<QUuid>& ids, const QList<int>& roles) {
    QList<int> rows;
    for (const QUuid& id : ids)
        if (const int row = rowOf(id); row >= 0) rows.append(row);
    std::sort(rows.begin(), rows.end());
    qsizetype start = 0;
    // i runs one past the end so the last run is closed too; rows 4, 5 and 9 emit (4, 5) and (9,
    // 9). Identifiers not listed are dropped, and an empty set emits nothing.
    for (qsizetype i = 1; i <= rows.size(); ++i) {
        if (i < rows.size() && rows[i] == rows[i - 1] + 1) continue;
        Q_EMIT dataChanged(index(rows[start]), index(rows[i - 1]), roles);
        start = i;
    }
}

void SongListModel::setCurrentSong(const std::optional<QUuid>& id) {
    if (current_ == id) return;
    QSet<QUuid> touched;
    if (current_) touched.insert(*current_);
    if (id) touched.insert(*id);
    current_ = id;
    // The song that lost the mark and the one that gained it are both refreshed; an empty id only
    // clears the old one.
    refreshRows(touched, {isCurrentRole, statusSymbolRole});
}

void SongListModel::setPlaying(bool playing) {
    if (playing_ == playing) return;
    playing_ = playing;
    // Only the current song's symbol depends on playing_.
    if (current_) refreshRows({*current_}, {statusSymbolRole});
}

void SongListModel::setQueued(const QSet<QUuid>& ids) {
    if (queued_ == ids) return;
    // The symmetric difference: only songs whose membership flipped need their rows refreshed.
    const QSet<QUuid> touched = (queued_ - ids) + (ids - queued_);
    queued_ = ids;
    refreshRows(touched, {isQueuedRole});
}

void SongListModel::setSelected(const QSet<QUuid>& ids) {
    if (selected_ == ids) return;
    const QSet<QUuid> touched = (selected_ - ids) + (ids - selected_);
    selected_ = ids;
    refreshRows(touched, {isSelectedRole});
}
