/*
 * Holds lyric row states for a QML list and answers sweep questions for one row, reading the live
 * time from the set source. setRows() replaces the rows in one of two ways. When the count changes
 * it does a full reset. Otherwise it copies only the changed rows and emits one dataChanged per
 * run of them, naming just the roles that changed. The sweep shapes come from LyricRowRules.
 */
#include "playback/LyricRowsModel.h"

#include "playback/LyricRowRules.h"
#include "playback/PlaybackSource.h"

#include <algorithm>

LyricRowsModel::LyricRowsModel(QObject* parent) : QAbstractListModel(parent) {}

namespace {

// The roles whose values differ between two states of a row.
QList<int> changedRoles(const LyricRowState& before, const LyricRowState& after) {
    QList<int> roles;
    if (before.emptySlot != after.emptySlot) roles << LyricRowsModel::EmptySlotRole;
    // TextRole also brings DisplayRole, since data() serves both from the same text.
    if (before.text != after.text) roles << LyricRowsModel::TextRole << Qt::DisplayRole;
    if (before.isActive != after.isActive) roles << LyricRowsModel::IsActiveRole;
    if (before.distance != after.distance) roles << LyricRowsModel::DistanceRole;
    if (before.start != after.start) roles << LyricRowsModel::StartRole;
    if (before.end != after.end) roles << LyricRowsModel::EndRole;
    if (before.blurRadius != after.blurRadius) roles << LyricRowsModel::BlurRadiusRole;
    if (before.opacity != after.opacity) roles << LyricRowsModel::OpacityRole;
    return roles;
}

}  // namespace

void LyricRowsModel::setRows(std::vector<LyricRowState> rows) {
    // A new count cannot be expressed as changes to single rows, so views rebuild everything.
    if (rows.size() != rows_.size()) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    // One signal per run of changed rows, naming the roles that changed in it: a new active line in a
    // long song is one signal, not one per row that reads every role again.
    int first = -1;
    QList<int> roles;
    const auto flush = [&](int last) {
        if (first < 0) return;
        // Rows in one run can report the same role, so the list is sorted and duplicates are
        // removed.
        std::sort(roles.begin(), roles.end());
        roles.erase(std::unique(roles.begin(), roles.end()), roles.end());
        Q_EMIT dataChanged(index(first), index(last), roles);
        first = -1;
        roles.clear();
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const QList<int> changed = changedRoles(rows_[i], rows[i]);
        if (changed.isEmpty()) {
            // An unchanged row closes the current run at the row before it; with no open run,
            // flush does nothing.
            flush(int(i) - 1);
            continue;
        }
        rows_[i] = std::move(rows[i]);
        if (first < 0) first = int(i);
        roles << changed;
    }
    // The closing flush covers a run that reaches the last row. Example: with rows 2, 3 and 5 of 6
    // changed, signals go out for rows 2 to 3 and for row 5.
    flush(int(rows_.size()) - 1);
}

void LyricRowsModel::setSource(const PlaybackSource& source) {
    source_ = &source;
}

double LyricRowsModel::progress(int row) const {
    // An out-of-range row reads as no progress. With no source, or one since destroyed (QPointer
    // then reads null), the sweep is taken at time 0.
    if (row < 0 || size_t(row) >= rows_.size()) return 0;
    const LyricRowState& state = rows_[size_t(row)];
    return LyricRowRules::progress(state.start, state.end, source_ ? source_->liveCurrentTime() : 0);
}

double LyricRowsModel::drawnProgress(double progress, double boxPixels) const {
    return LyricRowRules::drawnProgress(progress, boxPixels);
}

double LyricRowsModel::fadeStart(double progress) const {
    return LyricRowRules::sweepStops(progress).fadeStart;
}

double LyricRowsModel::fadeEnd(double progress) const {
    return LyricRowRules::sweepStops(progress).fadeEnd;
}

int LyricRowsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invisible root has children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant LyricRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
    const LyricRowState& row = rows_[size_t(index.row())];
    switch (role) {
    case EmptySlotRole: return row.emptySlot;
    case Qt::DisplayRole:
    case TextRole: return row.text;
    case IsActiveRole: return row.isActive;
    case DistanceRole: return row.distance;
    case StartRole: return row.start;
    case EndRole: return row.end;
    case BlurRadiusRole: return row.blurRadius;
    case OpacityRole: return row.opacity;
    }
    return {};
}

QHash<int, QByteArray> LyricRowsModel::roleNames() const {
    return {{EmptySlotRole, "emptySlot"}, {TextRole, "text"},         {IsActiveRole, "isActive"},
            {DistanceRole, "distance"},   {StartRole, "start"},       {EndRole, "end"},
            {BlurRadiusRole, "blurRadius"}, {OpacityRole, "rowOpacity"}};
}
