#include "playback/LyricRowsModel.h"

#include "playback/LyricRowRules.h"

LyricRowsModel::LyricRowsModel(QObject* parent) : QAbstractListModel(parent) {}

void LyricRowsModel::setRows(std::vector<LyricRowState> rows) {
    if (rows.size() != rows_.size()) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i]) continue;
        rows_[i] = std::move(rows[i]);
        const QModelIndex changed = index(int(i));
        Q_EMIT dataChanged(changed, changed);
    }
}

void LyricRowsModel::setLiveTime(std::function<double()> liveTime) {
    liveTime_ = std::move(liveTime);
}

double LyricRowsModel::progress(int row) const {
    if (row < 0 || size_t(row) >= rows_.size()) return 0;
    const LyricRowState& state = rows_[size_t(row)];
    return LyricRowRules::progress(state.start, state.end, liveTime_ ? liveTime_() : 0);
}

double LyricRowsModel::fadeStart(double progress) const {
    return LyricRowRules::sweepStops(progress).fadeStart;
}

double LyricRowsModel::fadeEnd(double progress) const {
    return LyricRowRules::sweepStops(progress).fadeEnd;
}

int LyricRowsModel::rowCount(const QModelIndex& parent) const {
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
