#pragma once

#include "library/LibraryScanner.h"
#include "library/Song.h"
#include "library/Trash.h"
#include "library/UniqueNames.h"
#include "platform/SerialQueue.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <mutex>
#include <optional>

// The music library: the songs of the library folder and the user categories, kept in step with the
// files, stored in "library.json" and published for the screens.
//
// Published fields change on the main thread only, and every operation is called there. File work,
// scans and index writes run one at a time on the library queue. The library's current lists live
// behind a lock; every change lands there first (edits on the main thread, results of the queue as
// they finish) and is then published, so a scan that ran from an older snapshot never undoes a change
// made while it ran.
class MusicLibrary : public QObject {
    Q_OBJECT

public:
    using TagReader = LibraryScanner::TagReader;

    explicit MusicLibrary(QString libraryRoot, QObject* parent = nullptr);
    // With another tag reader in place of AudioMetadata::read (tests count the reads).
    MusicLibrary(QString libraryRoot, TagReader readTags, QObject* parent = nullptr);
    ~MusicLibrary() override;  // drains the library queue

    const QList<Song>& songs() const { return songs_; }  // sorted by dateAdded after a scan
    const QStringList& categories() const { return categories_; }
    bool isScanning() const { return isScanning_; }
    const QString& libraryRoot() const { return libraryRoot_; }

    // Once at launch: queues the reading of the index (an unreadable one is kept aside under a new name;
    // entries that cannot be read are left out), the merge of the older recordings folder and a rescan.
    // Scanning from the call until the rescan's list is published.
    void start();
    // Rescans the folder; the completion runs on the main thread after the new list is published.
    void rescan(std::function<void()> completion = {});
    // Runs everything queued (index writes included) and stops the queue. The application calls it at
    // quit; later scans and file operations do nothing, and later edits are no longer saved.
    void shutdown();

    // Copies audio files, each with its lyrics sidecar, to the top of the library folder under free
    // names, then rescans. The completion gets the number of audio files copied.
    void importFiles(const QStringList& paths, std::function<void(int)> completion = {});
    // A song whose audio file could not leave the library folder, and why.
    struct KeptSong {
        Song song;
        Trash::Failure failure;
    };
    // Moves the songs' files and lyrics to the Trash, drops their cached covers and their records. A song
    // whose audio file stays where it is keeps its record, lyrics and cover; the completion gets those.
    void deleteSongs(const QList<Song>& songs, std::function<void(const QList<KeptSong>&)> completion = {});
    // Moves every recording (with its lyrics) to the top of the library folder; they stop being
    // recordings. The completion gets the number moved.
    void moveRecordingsToLocal(std::function<void(int)> completion = {});

    void addCategory(const QString& name);
    void removeCategory(const QString& name);
    void renameCategory(const QString& oldName, const QString& newName);
    void toggleCategory(const QString& name, const Song& song);
    void addToCategory(const QString& name, const QSet<QUuid>& songIDs);
    void markAppleMusicSynced(const QSet<QUuid>& songIDs);  // the songs were exported to the music collection

    // Distinct names in Unicode scalar order; an empty one shows as the unknown-artist (album) text.
    QStringList artists() const;
    QStringList albums() const;

Q_SIGNALS:
    void songsChanged();
    void categoriesChanged();
    void isScanningChanged();

private:
    struct Lists {
        QList<Song> songs;
        QStringList categories;
    };
    enum class CategoryMerge { none, appendFromSongs };

    void loadIndexOnQueue();
    void migrateLegacyRecordingsIfNeeded();
    void scanOnQueue(CategoryMerge merge);
    std::optional<QString> relativePath(const QString& filePath) const;
    bool importFileOnQueue(const QString& path);

    // Main thread: change the current lists, publish them, queue a save.
    void edit(const std::function<bool(Lists&)>& change);
    void publish();
    void setScanning(bool scanning);
    void saveIndex();
    // Library queue: write the current lists.
    void saveIndexOnQueue();

    Lists current() const;

    const QString libraryRoot_;
    const QString artworkDir_;
    const QString indexPath_;
    const TagReader readTags_;
    UniqueNames names_;  // library queue only: imports and moved recordings

    mutable std::mutex mutex_;
    Lists lists_;  // guarded by mutex_

    QList<Song> songs_;  // published, main thread
    QStringList categories_;
    bool isScanning_ = false;
    bool stopped_ = false;  // main thread
    // Whether the index file holds the lists as last saved: true after a load that kept every entry and
    // after a write that succeeded. Library queue only.
    bool indexSaved_ = false;

    platform::SerialQueue queue_{"com.morvat.tundramusic.library"};  // last: drained before the rest goes
};
