#pragma once

#include "library/Song.h"
#include "screens/library/ListSelection.h"
#include "screens/library/SongListModel.h"
#include "screens/shared/ScreenTexts.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

// The sheet in which the user picks songs for one custom category: a search over the candidates, rows
// that toggle on a click, Shift-click ranges from the last plain click, and the chosen identifiers
// handed to `added`. It lives as long as the sheet is shown.
class AddSongsSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the code that wires the application")
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY selectionChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY selectionChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY searchChanged)
    Q_PROPERTY(SongListModel* rows READ rows CONSTANT)

public:
    AddSongsSheet(QString category, QList<Song> candidates, QObject* parent = nullptr);

    static const ScreenTextTable& textTable();
    const QVariantMap& texts() const { return texts_; }
    const QString& category() const { return category_; }
    QString title() const;
    const QString& search() const { return search_; }
    void setSearch(const QString& search);
    QString countText() const;
    bool canAdd() const { return !selection_.ids().isEmpty(); }
    // Shown when nothing is listed: every song is already in the category, or nothing matches.
    QString emptyText() const;
    SongListModel* rows() { return &rows_; }

    const QSet<QUuid>& selection() const { return selection_.ids(); }
    const std::optional<QUuid>& anchor() const { return selection_.anchor(); }
    // The candidates the search lets through, in candidate order: the search trimmed, then matched
    // without regard to case in the display title, the album or the artist.
    QList<Song> matched() const;

    // A single click on a row, with the Shift state of that click.
    void toggle(const Song& song, bool shift);
    Q_INVOKABLE void toggleRow(int row, bool shift);
    Q_INVOKABLE void add();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void searchChanged();
    void selectionChanged();
    void added(const QSet<QUuid>& ids);
    void cancelled();

private:
    QList<QUuid> matchedIds() const;

    const QString category_;
    const QList<Song> candidates_;
    QString search_;
    ListSelection selection_;
    SongListModel rows_;
    const QVariantMap texts_;
};
