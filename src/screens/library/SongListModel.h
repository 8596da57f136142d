#pragma once

#include "library/Song.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

// The rows of a song list (the library screen's list and the add-songs sheet's): one row per song with
// the texts of its line and the marks the player and the selection put on it.
//
// A new song list is applied as the change it is: rows that left are removed, new ones inserted, rows
// whose song changed are refreshed, so a view keeps every other row as it was. A change that scatters
// over many places (a keystroke of a search over thousands of songs) resets the model instead.
class SongListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        titleRole = Qt::UserRole + 1,
        subtitleRole,
        categoriesRole,
        durationTextRole,
        isCurrentRole,
        statusSymbolRole,
        isQueuedRole,
        isSelectedRole,
    };

    explicit SongListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(songs_.size()); }
    const QList<Song>& songs() const { return songs_; }
    const Song& songAt(int row) const;
    // The row of a song, -1 when it is not listed.
    int rowOf(const QUuid& id) const { return rows_.value(id, -1); }

    void setSongs(const QList<Song>& songs);

    void setCurrentSong(const std::optional<QUuid>& id);
    void setPlaying(bool playing);
    void setQueued(const QSet<QUuid>& ids);
    void setSelected(const QSet<QUuid>& ids);

    // Artist and album, each left out when empty, joined by " · ".
    static QString subtitle(const Song& song);

private:
    bool applyAsChanges(const QList<Song>& songs);
    void reindex();
    void refreshRows(const QSet<QUuid>& ids, const QList<int>& roles);

    QList<Song> songs_;
    QHash<QUuid, int> rows_;
    // While a new list is applied range by range: where each row's song is, as an index into the new list
    // (songs_) or, below 0, as -1 - index into the list before.
    QList<int> rowSource_;
    QList<Song> before_;
    bool applying_ = false;
    std::optional<QUuid> current_;
    bool playing_ = false;
    QSet<QUuid> queued_;
    QSet<QUuid> selected_;
};
