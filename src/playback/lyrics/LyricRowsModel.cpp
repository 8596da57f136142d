/*
 * Qt list models of LyricRowState rows for QML. LyricRowsModel maps each role to a field of
 * rowAt(row) and offers the sweep helpers to the view, reading live time from the source.
 * LyricSlotRows stores a list of rows; on each setRows it resets when the count changes, and
 * otherwise signals only the runs of rows that differ, with only the roles that differ.
 * LyricLineRows computes each row on demand from the lyrics, the active line, the duration and the
 * blur, and sends the narrowest change it can: a reset, an append or role updates.
 */
#include "playback/lyrics/LyricRowsModel.h"

#include "playback/engine/PlaybackSource.h"
#include "playback/lyrics/LyricRowRules.h"

#include <algorithm>
#include <limits>

void LyricRowsModel::setSource(const PlaybackSource& source) { source_ = &source; }

double LyricRowsModel::progress(int row) const {
    // Without a source, time 0 is used, so a line that starts later reads as 0.
    if (row < 0 || row >= rowCount()) return 0;
    const LyricRowState state = rowAt(row);
    return LyricRowRules::progress(state.start, state.end, source_ ? source_->liveCurrentTime() : 0);
}

double LyricRowsModel::drawnProgress(double progress, double boxPixels) const {
    return LyricRowRules::drawnProgress(progress, boxPixels);
}

double LyricRowsModel::fadeStart(double progress) const { return LyricRowRules::sweepStops(progress).fadeStart; }

double LyricRowsModel::fadeEnd(double progress) const { return LyricRowRules::sweepStops(progress).fadeEnd; }

QVariant LyricRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const LyricRowState row = rowAt(index.row());
    switch (role) {
    case EmptySlotRole: return row.emptySlot;
    // DisplayRole mirrors TextRole, which is why a text change reports both roles.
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
    return {{EmptySlotRole, "emptySlot"},   {TextRole, "text"},         {IsActiveRole, "isActive"},
            {DistanceRole, "distance"},     {StartRole, "start"},       {EndRole, "end"},
            {BlurRadiusRole, "blurRadius"}, {OpacityRole, "rowOpacity"}};
}

// --- LyricSlotRows ---

namespace {

// The roles whose values differ between two states of a row.
QList<int> changedRoles(const LyricRowState& before, const LyricRowState& after) {
    QList<int> roles;
    if (before.emptySlot != after.emptySlot) roles << LyricRowsModel::EmptySlotRole;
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

void LyricSlotRows::setRows(std::vector<LyricRowState> rows) {
    // A change in size resets the model, since the old and new rows cannot be matched one to one.
    if (rows.size() != rows_.size()) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    // One signal per run of changed rows, naming the roles that changed in it.
    int first = -1;
    QList<int> roles;
    // flush(last) emits one dataChanged for rows first to last with the sorted, duplicate-free set
    // of their roles, then closes the run.
    const auto flush = [&](int last) {
        if (first < 0) return;
        std::sort(roles.begin(), roles.end());
        roles.erase(std::unique(roles.begin(), roles.end()), roles.end());
        Q_EMIT dataChanged(index(first), index(last), roles);
        first = -1;
        roles.clear();
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const QList<int> changed = changedRoles(rows_[i], rows[i]);
        if (changed.isEmpty()) {
            // Example: if rows 1, 2 and 4 of six change, row 3 flushes the run 1–2, row 5 flushes
            // 4–4, and the final flush finds no open run.
            flush(int(i) - 1);
            continue;
        }
        // Unchanged rows keep their old state; only changed rows are replaced.
        rows_[i] = std::move(rows[i]);
        if (first < 0) first = int(i);
        roles << changed;
    }
    flush(int(rows_.size()) - 1);
}

int LyricSlotRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

// --- LyricLineRows ---

namespace {

// Whether `longer` is `shorter` with lines added at its end.
bool extends(const Lyrics& longer, const Lyrics& shorter) {
    if (longer.isSynced != shorter.isSynced || longer.lines.size() < shorter.lines.size()) return false;
    // Whole lines are compared, so a changed time or text in an existing line makes this false.
    return std::equal(shorter.lines.begin(), shorter.lines.end(), longer.lines.begin());
}

}  // namespace

LyricRowState LyricLineRows::rowAt(int row) const {
    return LyricRowRules::lineRow(lyrics_, row, active_, duration_, maxBlur_);
}

int LyricLineRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(lyrics_.lines.size());
}

void LyricLineRows::changed(int first, int last, const QList<int>& roles) {
    if (first >= 0 && first <= last) Q_EMIT dataChanged(index(first), index(last), roles);
}

void LyricLineRows::show(const std::optional<Lyrics>& lyrics, std::optional<qsizetype> active, double duration,
                         double maxBlur) {
    // Absent lyrics are shown as an empty list, so null and empty both give zero rows.
    static const Lyrics none;
    const Lyrics& wanted = lyrics ? *lyrics : none;
    const int before = rowCount();
    const qsizetype count = wanted.lines.size();
    if (count > std::numeric_limits<int>::max()) return;  // a list model counts in int
    if (!(wanted == lyrics_)) {
        // A first load, or any change other than an append, resets the model and takes all four
        // inputs at once, so no further signals are needed.
        if (before == 0 || !extends(wanted, lyrics_)) {
            beginResetModel();
            lyrics_ = wanted;
            active_ = active;
            duration_ = duration;
            maxBlur_ = maxBlur;
            endResetModel();
            return;
        }
        // Lines added at the end: the rows already made stay; the old last line now ends at the next.
        beginInsertRows({}, before, int(count) - 1);
        lyrics_ = wanted;
        endInsertRows();
        changed(before - 1, before - 1, {EndRole});
    }
    const int rows = rowCount();
    if (maxBlur != maxBlur_) {
        maxBlur_ = maxBlur;
        changed(0, rows - 1, {BlurRadiusRole});
    }
    if (duration != duration_) {
        duration_ = duration;
        // Only the last line's end depends on the duration.
        changed(rows - 1, rows - 1, {EndRole});
    }
    if (active != active_) {
        // Every distance moves; the views only read the rows they have made.
        active_ = active;
        changed(0, rows - 1, {IsActiveRole, DistanceRole, BlurRadiusRole, OpacityRole});
    }
}
