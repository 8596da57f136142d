#pragma once

#include "library/Song.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class SongMenuHost;

// The context menu of one row of the library's song list, fixed when it opens: its targets (the listed
// selected songs when the row is selected, else the row's song alone), its texts, whether the queue item
// shows and which categories all targets carry. The actions read the library and the player again when
// they run.
class SongContextMenu : public QObject {
    Q_OBJECT

public:
    struct CategoryItem {
        QString name;
        QString text;
        bool checked;  // every target carries it
    };

    SongContextMenu(SongMenuHost& screen, const Song& clicked, QObject* parent = nullptr);

    const QList<Song>& targets() const { return targets_; }
    QString playText() const { return playText_; }
    bool showQueueItem() const { return showQueueItem_; }
    QString queueText() const { return queueText_; }
    QString categoriesText() const;
    QString noCategoriesHint() const { return noCategoriesHint_; }  // empty when there are categories
    const QList<CategoryItem>& categories() const { return categories_; }
    QString newCategoryText() const;
    QString revealText() const;
    QString exportText() const;
    bool exportEnabled() const { return exportEnabled_; }
    QString shareText() const;
    QString shareAudioText() const;
    QString shareWithLyricsText() const;
    QString deleteText() const { return deleteText_; }

    void play();
    void toggleQueue();
    void toggleCategory(const QString& name);
    void newCategory();
    void reveal();
    void exportSongs();
    void share(bool withLyrics);
    void deleteSongs();

private:
    // The host's own object watches its lifetime; screen_ is used only while it lives.
    QPointer<QObject> screenAlive_;
    SongMenuHost* screen_;
    Song clicked_;
    QList<Song> targets_;
    QString playText_;
    bool showQueueItem_ = false;
    bool queueRemoves_ = false;  // every target is queued: the item takes them out
    QString queueText_;
    QString noCategoriesHint_;
    QList<CategoryItem> categories_;
    bool exportEnabled_ = true;
    QString deleteText_;
};
