#pragma once

#include "library/Song.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QString>
#include <QVariantList>

class SongMenuHost;

// The context menu of one row of the library's song list, fixed when it opens: its targets (the listed
// selected songs when the row is selected, else the row's song alone), its texts, whether the queue item
// shows and which categories all targets carry. The actions read the library and the player again when
// they run.
class SongContextMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the code that wires the application")
    Q_PROPERTY(QString playText READ playText CONSTANT)
    Q_PROPERTY(bool showQueueItem READ showQueueItem CONSTANT)
    Q_PROPERTY(QString queueText READ queueText CONSTANT)
    Q_PROPERTY(QString categoriesText READ categoriesText CONSTANT)
    Q_PROPERTY(QString noCategoriesHint READ noCategoriesHint CONSTANT)
    Q_PROPERTY(QVariantList categoryItems READ categoryItems CONSTANT)  // {name, text, checked}
    Q_PROPERTY(QString newCategoryText READ newCategoryText CONSTANT)
    Q_PROPERTY(QString revealText READ revealText CONSTANT)
    Q_PROPERTY(QString exportText READ exportText CONSTANT)
    Q_PROPERTY(bool exportEnabled READ exportEnabled CONSTANT)
    Q_PROPERTY(QString shareText READ shareText CONSTANT)
    Q_PROPERTY(QString shareAudioText READ shareAudioText CONSTANT)
    Q_PROPERTY(QString shareWithLyricsText READ shareWithLyricsText CONSTANT)
    Q_PROPERTY(QString deleteText READ deleteText CONSTANT)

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
    QVariantList categoryItems() const;
    QString newCategoryText() const;
    QString revealText() const;
    QString exportText() const;
    bool exportEnabled() const { return exportEnabled_; }
    QString shareText() const;
    QString shareAudioText() const;
    QString shareWithLyricsText() const;
    QString deleteText() const { return deleteText_; }

    Q_INVOKABLE void play();
    Q_INVOKABLE void toggleQueue();
    Q_INVOKABLE void toggleCategory(const QString& name);
    Q_INVOKABLE void newCategory();
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void exportSongs();
    Q_INVOKABLE void share(bool withLyrics);
    Q_INVOKABLE void deleteSongs();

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
