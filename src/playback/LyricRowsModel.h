#pragma once

#include "playback/LyricRowRules.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

class PlaybackSource;

// The rows of a lyrics view, and the live sweep of the active one. Rows whose state stays the same are
// not touched when the rows are set again, so only what changed is drawn again.
class LyricRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the lyrics view-models")

public:
    enum Role { EmptySlotRole = Qt::UserRole + 1, TextRole, IsActiveRole, DistanceRole, StartRole, EndRole, BlurRadiusRole, OpacityRole };

    explicit LyricRowsModel(QObject* parent = nullptr);

    void setRows(std::vector<LyricRowState> rows);
    const std::vector<LyricRowState>& rows() const { return rows_; }

    // Where the sweep reads the position between the source's published updates.
    void setSource(const PlaybackSource& source);

    // Tells the rows that the owner published a new position (a paused sweep is drawn again there).
    void publishPosition() { Q_EMIT positionPublished(); }

    // The sweep of row `row` at the live time, 0 to 1, and the soft edge of the highlight at `progress`.
    Q_INVOKABLE double progress(int row) const;
    // What the sweep draws of `progress` over a box `boxPixels` device pixels wide (whole pixels only).
    Q_INVOKABLE double drawnProgress(double progress, double boxPixels) const;
    Q_INVOKABLE double fadeStart(double progress) const;
    Q_INVOKABLE double fadeEnd(double progress) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void positionPublished();

private:
    std::vector<LyricRowState> rows_;
    QPointer<const PlaybackSource> source_;
};
