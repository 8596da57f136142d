#pragma once

#include "playback/lyrics/LyricRowRules.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class PlaybackSource;

// The rows of a lyrics view, as LyricRow draws them, and the live sweep of the active one.
class LyricRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the lyrics view-models")

public:
    enum Role {
        EmptySlotRole = Qt::UserRole + 1,
        TextRole,
        IsActiveRole,
        DistanceRole,
        StartRole,
        EndRole,
        BlurRadiusRole,
        OpacityRole
    };

    // Row `row` as it is shown now (0 <= row < rowCount()).
    virtual LyricRowState rowAt(int row) const = 0;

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

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void positionPublished();

protected:
    using QAbstractListModel::QAbstractListModel;

private:
    QPointer<const PlaybackSource> source_;
};

// A few rows set as a whole, such as the desktop-lyrics panel's window of lines. Rows whose state stays
// the same are not touched when the rows are set again, so only what changed is drawn again.
class LyricSlotRows : public LyricRowsModel {
    Q_OBJECT

public:
    explicit LyricSlotRows(QObject* parent = nullptr) : LyricRowsModel(parent) {}

    void setRows(std::vector<LyricRowState> rows);
    const std::vector<LyricRowState>& rows() const { return rows_; }

    LyricRowState rowAt(int row) const override { return rows_[size_t(row)]; }
    int rowCount(const QModelIndex& parent = {}) const override;

private:
    std::vector<LyricRowState> rows_;
};

// One row per line of a song's lyrics, each made only when it is asked for: what a change costs does
// not grow with the number of lines. Lines added at the end (live lyrics) are announced as new rows,
// so the rows already made stay.
class LyricLineRows : public LyricRowsModel {
    Q_OBJECT

public:
    explicit LyricLineRows(QObject* parent = nullptr) : LyricRowsModel(parent) {}

    // The lines of `lyrics` (none: no rows) with `active` the active line, the song's `duration` (for
    // the end of the last line) and the look's largest blur.
    void show(const std::optional<Lyrics>& lyrics, std::optional<qsizetype> active, double duration, double maxBlur);

    LyricRowState rowAt(int row) const override;
    int rowCount(const QModelIndex& parent = {}) const override;

private:
    void changed(int first, int last, const QList<int>& roles);

    Lyrics lyrics_;
    std::optional<qsizetype> active_;
    double duration_ = 0;
    double maxBlur_ = 0;
};
