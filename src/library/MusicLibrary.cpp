/*
 * Keeps the library's song and category lists in step with the library folder and the index file,
 * and hands them to the main thread. File work (loading the index, scans, imports, deletes, moving
 * recordings, index writes) runs one job at a time on queue_. Each job reads a copy of lists_
 * through current() and writes its result back into lists_ under mutex_. publish() then copies
 * lists_ into songs_ and categories_ on the main thread and signals only the lists that differ.
 * Main-thread edits change lists_ directly through edit() and queue a save, and each write takes
 * the lists as they are when it runs.
 */
#include "library/MusicLibrary.h"

#include "core/AppPaths.h"
#include "core/Localized.h"
#include "core/Log.h"
#include "library/ArtworkCache.h"
#include "library/FileHandle.h"
#include "library/FileName.h"
#include "library/LegacyRecordingsMigration.h"
#include "library/LibraryIndexFile.h"
#include "library/LyricsStore.h"
#include "library/Naming.h"
#include "library/ReferenceDate.h"
#include "library/Trash.h"
#include "platform/FreedMemory.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

// Makes the path absolute and removes ".", ".." and doubled separators without resolving links.
// relativePath() compares prefixes of two such paths, so both sides must go through here.
QString standardized(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Index values that become paths must name something below their folder, never the folder itself
// (a delete would send the whole library to the Trash) nor anything outside it.
bool staysInside(const QString& relativePath) {
    // A path handed to the system ends at its first NUL, so a value holding one could name
    // something other than what it reads as.
    if (relativePath.contains(QChar(0))) return false;
    // Splitting on '/' yields an empty part for a leading slash (an absolute path), a trailing
    // slash or "//". For example, "/etc/x" fails on its first part, "a/../b" fails on "..", and ""
    // is a single empty part, so it fails too.
    for (const QString& part : relativePath.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral("..")) return false;
    return true;
}

// The artwork value must name a file directly in the artwork folder, so any '/' is refused as
// well.
bool isPlainFileName(const QString& name) { return !name.contains(QLatin1Char('/')) && staysInside(name); }

QList<Song> songsInsideTheirFolders(const QList<Song>& songs) {
    QList<Song> kept;
    kept.reserve(songs.size());
    for (const Song& song : songs) {
        // A song with a bad path or a bad artwork name is dropped whole and logged; its artwork is
        // not just cleared.
        if (!staysInside(song.relativePath) || (song.artworkFile && !isPlainFileName(*song.artworkFile))) {
            Log::warn(QStringLiteral("音乐库索引中的条目指向音乐库以外，已忽略: ") + song.relativePath +
                      (song.artworkFile ? QStringLiteral(" ") + *song.artworkFile : QString()));
            continue;
        }
        kept.append(song);
    }
    return kept;
}

// A FIFO or a device would block the copy or never end it. Never replaces a file.
std::optional<QString> copyRegularFile(const QString& source, const QString& destination) {
    // The handle is opened only for this check. Its error text is returned when the source is not
    // a regular file.
    if (const FileHandle checked = FileHandle::openForReading(source); checked.notRegular()) return checked.errorText();
    QFile file(source);
    if (!file.copy(destination)) return file.errorString();
    return std::nullopt;
}

// Distinct names, the empty one shown as `unknown`, in Unicode scalar order of their composed forms.
QStringList sortedDistinct(const QList<Song>& songs, QString Song::*field, const QString& unknown) {
    QList<std::pair<QList<uint>, QString>> entries;
    QSet<QString> seen;
    for (const Song& song : songs) {
        const QString name = (song.*field).isEmpty() ? unknown : song.*field;
        const QString composed = name.normalized(QString::NormalizationForm_C);
        if (seen.contains(composed)) continue;
        seen.insert(composed);
        entries.append({composed.toUcs4(), name});
    }
    // The keys are distinct because duplicates were skipped above, so an unstable sort still gives
    // one fixed order.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList names;
    for (const auto& entry : entries) names.append(entry.second);
    return names;
}

}  // namespace

// Reads tags with AudioMetadata::read.
MusicLibrary::MusicLibrary(QString libraryRoot, QObject* parent)
    : MusicLibrary(std::move(libraryRoot), &AudioMetadata::read, parent) {}

// The root is standardized once here so that relativePath() can compare it by prefix.
MusicLibrary::MusicLibrary(QString libraryRoot, TagReader readTags, QObject* parent)
    : QObject(parent),
      libraryRoot_(standardized(libraryRoot)),
      artworkDir_(AppPaths::artworkDir()),
      indexPath_(AppPaths::libraryIndex()),
      readTags_(std::move(readTags)) {}

// Queued jobs use this object's members. Shutting the queue down in the body lets them finish
// before any member is destroyed.
MusicLibrary::~MusicLibrary() { queue_.shutdown(); }

// rescan() and importFiles() check stopped_; deleteSongs(), moveRecordingsToLocal() and the
// category edits do not.
void MusicLibrary::shutdown() {
    stopped_ = true;
    queue_.shutdown();
}

// Returns a copy made under the lock, so callers can work on it without holding mutex_.
MusicLibrary::Lists MusicLibrary::current() const {
    std::lock_guard lock(mutex_);
    return lists_;
}

// ---- start, scan, save ----

void MusicLibrary::start() {
    // A big index takes seconds to read: the queue reads it, so the window shows first, busy meanwhile.
    setScanning(true);
    // The serial queue runs these jobs in order: load, migration, then the scan queued by
    // rescan(). The scan's snapshot therefore already holds the loaded songs, and this publish
    // shows them while scanning is still reported.
    queue_.async([this] {
        loadIndexOnQueue();
        platform::releaseFreedMemory();  // the file's text and its parsed form, megabytes for a big library
        platform::onMainThread(QPointer<MusicLibrary>(this), [this] { publish(); });
    });
    // Queued between the load and the scan, so the scan lists whatever the migration leaves in the
    // library folder.
    queue_.async([this] { migrateLegacyRecordingsIfNeeded(); });
    rescan();
}

void MusicLibrary::loadIndexOnQueue() {
    const LibraryIndexFile::ReadResult loaded = LibraryIndexFile::read(indexPath_);
    if (loaded.unreadable()) {
        // Keep what cannot be read: the first save would otherwise replace it with a rebuilt library.
        if (const auto keptAs = LibraryIndexFile::setAside(indexPath_))
            Log::warn(QStringLiteral("音乐库索引无法读取，已另存为 ") + *keptAs);
        else
            Log::warn(QStringLiteral("音乐库索引无法读取，也无法另存: ") + indexPath_);
        // lists_ is left as it is and indexSaved_ stays false, so the first scan writes a new
        // index.
        return;
    }
    // Without an index (for instance on first launch) the lists stay empty; the scan fills them
    // and saves, since indexSaved_ is false.
    if (!loaded.index) return;
    for (const QString& entry : loaded.dropped)
        Log::warn(QStringLiteral("音乐库索引中的条目无法读取，已忽略: ") + entry);
    if (!loaded.dropped.isEmpty()) {
        // The next save leaves the bad entries out; the file as it was stays beside it.
        if (const auto keptAs = LibraryIndexFile::keepCopy(indexPath_))
            Log::warn(QStringLiteral("音乐库索引原文件已另存为 ") + *keptAs);
    }
    QList<Song> songs = songsInsideTheirFolders(loaded.index->songs);
    QStringList categories = loaded.index->categories;
    std::lock_guard lock(mutex_);
    // This is true only if neither the reader nor songsInsideTheirFolders() dropped anything.
    // Otherwise the next scan saves even when it finds no change, writing the index without the
    // bad entries.
    indexSaved_ = loaded.dropped.isEmpty() && songs.size() == loaded.index->songs.size();
    // Names the user added while the index was read stay; there were no songs yet to edit.
    for (const QString& name : std::as_const(lists_.categories))
        if (!categories.contains(name)) categories.append(name);
    lists_ = {std::move(songs), std::move(categories)};
}

void MusicLibrary::migrateLegacyRecordingsIfNeeded() {
    LegacyRecordingsMigration(AppPaths::musicBase(), libraryRoot_).migrateLegacyRecordingsIfNeeded();
}

void MusicLibrary::rescan(std::function<void()> completion) {
    if (stopped_) return;
    setScanning(true);
    // The completion moves into the job and is then copied into the main-thread step, which runs
    // it after publishing.
    queue_.async([this, completion = std::move(completion)] {
        scanOnQueue(CategoryMerge::appendFromSongs);
        platform::onMainThread(QPointer<MusicLibrary>(this), [this, completion] {
            publish();
            setScanning(false);
            if (completion) completion();
        });
    });
}

void MusicLibrary::scanOnQueue(CategoryMerge merge) {
    // The snapshot is taken without holding the lock, and the scan runs on it unlocked, so
    // main-thread edits can land while it runs.
    const QList<Song> snapshot = current().songs;
    QList<Song> scanned = LibraryScanner(libraryRoot_, artworkDir_, readTags_).scan(snapshot);
    bool changed = false;
    QSet<QUuid> snapshotIDs;
    snapshotIDs.reserve(snapshot.size());
    for (const Song& song : snapshot) snapshotIDs.insert(song.id);
    {
        std::lock_guard lock(mutex_);
        // Edits made on the main thread while the scan ran win over the snapshot's values.
        QHash<QUuid, qsizetype> now;
        now.reserve(lists_.songs.size());
        for (qsizetype i = 0; i < lists_.songs.size(); ++i) now.insert(lists_.songs.at(i).id, i);
        QList<Song> merged;
        merged.reserve(scanned.size());
        for (Song& song : scanned) {
            // Songs the scan found but the snapshot lacked are new files and are kept as scanned.
            // For example, with snapshot {A, B}, a category toggled on A during the scan and a new
            // file C, the result is A with the toggled categories, then B and C.
            if (snapshotIDs.contains(song.id)) {
                const auto found = now.constFind(song.id);
                if (found == now.cend()) continue;  // deleted meanwhile
                const Song& edited = lists_.songs.at(*found);
                song.categories = edited.categories;
                song.appleMusicSyncedAt = edited.appleMusicSyncedAt;
            }
            merged.append(std::move(song));
        }
        // The whole list is compared, order included, so a reordered scan counts as a change too.
        changed = merged != lists_.songs;
        if (changed) lists_.songs = std::move(merged);
        // Category names found on songs but missing from the list are appended in song order. For
        // example, a song tagged "Jazz" adds "Jazz" and marks the lists changed. Imports pass
        // none.
        if (merge == CategoryMerge::appendFromSongs) {
            for (const Song& song : std::as_const(lists_.songs))
                for (const QString& name : song.categories)
                    if (!lists_.categories.contains(name)) {
                        lists_.categories.append(name);
                        changed = true;
                    }
        }
    }
    // A rescan that finds nothing new leaves a saved index as it is; edits queue saves of their own.
    if (changed || !indexSaved_) saveIndexOnQueue();
    platform::releaseFreedMemory();  // the listing and the snapshots of every song
}

// Writes the lists as they are when the write runs, not when it was asked for: work on the queue (a
// scan, a delete) may have changed them in between and saved already, and an older copy written after
// that would undo it in the file.
void MusicLibrary::saveIndex() {
    queue_.async([this] { saveIndexOnQueue(); });
}

void MusicLibrary::saveIndexOnQueue() {
    const Lists lists = current();
    const auto failure = LibraryIndexFile::write(LibraryIndex{lists.songs, lists.categories}, indexPath_);
    // A failed write leaves indexSaved_ false, so the next scan writes again even when it finds no
    // change.
    indexSaved_ = !failure;
    if (failure) Log::warn(QStringLiteral("保存音乐库索引失败: ") + *failure);
}

void MusicLibrary::publish() {
    const Lists lists = current();
    // A signal fires only for a list whose contents differ from the published one, so repeated
    // publishes cost no updates.
    if (songs_ != lists.songs) {
        songs_ = lists.songs;
        Q_EMIT songsChanged();
    }
    if (categories_ != lists.categories) {
        categories_ = lists.categories;
        Q_EMIT categoriesChanged();
    }
}

void MusicLibrary::setScanning(bool scanning) {
    if (isScanning_ == scanning) return;
    isScanning_ = scanning;
    Q_EMIT isScanningChanged();
}

// The prefix includes the slash. With root "/home/u/Music", the path "/home/u/Music/a/b.mp3" gives
// "a/b.mp3", while "/home/u/Music2/x" and the root itself give none.
std::optional<QString> MusicLibrary::relativePath(const QString& filePath) const {
    const QString file = standardized(filePath);
    const QString prefix = libraryRoot_ + QLatin1Char('/');
    if (!file.startsWith(prefix)) return std::nullopt;
    return file.mid(prefix.size());
}

// ---- file edits ----

void MusicLibrary::importFiles(const QStringList& paths, std::function<void(int)> completion) {
    if (stopped_) return;
    setScanning(true);
    queue_.async([this, paths, completion = std::move(completion)] {
        int copied = 0;
        for (const QString& path : paths)
            if (importFileOnQueue(path)) ++copied;
        // Unlike rescan(), this scan does not append category names found on songs to the category
        // list.
        scanOnQueue(CategoryMerge::none);
        platform::onMainThread(QPointer<MusicLibrary>(this), [this, completion, copied] {
            publish();
            setScanning(false);
            if (completion) completion(copied);
        });
    });
}

// The extension is lowercased before the check. For example, "/tmp/Song.FLAC" becomes base "Song"
// and extension "flac", and is copied to "<root>/Song.flac", or to "Song (2).flac" and so on when
// that name is taken.
bool MusicLibrary::importFileOnQueue(const QString& path) {
    const QString extension = FileName::extension(path).toLower();
    if (!Song::audioExtensions().contains(extension)) return false;
    // A file already under the root returns false, so it is not counted in the completion's
    // number.
    if (relativePath(path)) return false;  // already in the library; the scan lists it
    QDir().mkpath(libraryRoot_);
    const QString base = FileName::withoutExtension(FileName::lastComponent(path));
    // names_ is used here on the queue only; moveRecordingsToLocal() also uses it from the queue.
    const QString destination = names_.uniquePath(base, extension, libraryRoot_);
    if (const auto failure = copyRegularFile(path, destination)) {
        Log::warn(QStringLiteral("导入失败 ") + path + QStringLiteral(": ") + *failure);
        return false;
    }
    // The lyrics beside the file come along, or the song would show none. A sidecar name that is taken
    // (the lyrics of a song of the same name with another extension) keeps its file.
    const QString lyrics = LyricsStore::sidecarPath(path);
    if (QFileInfo::exists(lyrics)) {
        // A failed lyrics copy is logged, but the audio file still counts as imported.
        if (const auto failure = copyRegularFile(lyrics, LyricsStore::sidecarPath(destination)))
            Log::warn(QStringLiteral("导入歌词失败 ") + lyrics + QStringLiteral(": ") + *failure);
    }
    return true;
}

void MusicLibrary::deleteSongs(const QList<Song>& songs, std::function<void(const QList<KeptSong>&)> completion) {
    // An empty list returns at once, and the completion is not called.
    if (songs.isEmpty()) return;
    queue_.async([this, songs, completion = std::move(completion)] {
        const QDir root(libraryRoot_);
        const ArtworkCache artwork(artworkDir_);
        QSet<QUuid> ids;
        QList<KeptSong> kept;
        for (const Song& song : songs) {
            const QString path = root.filePath(song.relativePath);
            if (const auto failure = Trash::moveToTrash(path)) {
                Log::warn(QStringLiteral("移入废纸篓失败 ") + song.relativePath + QStringLiteral(": ") +
                          failure->description);
                // Dropping the record of a file that stays would lose its categories, date and export
                // mark: the next scan would list it as a new song.
                const QFileInfo stays(path);
                // isSymLink() catches a dangling link, which exists() reports as missing. If the
                // file is truly gone despite the failure, the record is dropped like any other.
                if (stays.exists() || stays.isSymLink()) {
                    kept.append({song, *failure});
                    continue;
                }
            }
            ids.insert(song.id);
            // The sidecar's Trash result is not checked; only the audio file decides whether the
            // record stays.
            Trash::moveToTrash(root.filePath(LyricsStore::sidecarPath(song.relativePath)));
            if (song.artworkFile) artwork.remove(*song.artworkFile);
        }
        if (!ids.isEmpty()) {
            {
                std::lock_guard lock(mutex_);
                // Removal goes by id on the current lists, not on the copies passed in, so edits
                // made since then survive on the remaining songs.
                lists_.songs.removeIf([&ids](const Song& song) { return ids.contains(song.id); });
            }
            saveIndexOnQueue();
        }
        platform::onMainThread(QPointer<MusicLibrary>(this), [this, changed = !ids.isEmpty(), kept, completion] {
            if (changed) publish();
            if (completion) completion(kept);
        });
    });
}

void MusicLibrary::moveRecordingsToLocal(std::function<void(int)> completion) {
    queue_.async([this, completion = std::move(completion)] {
        const QDir root(libraryRoot_);
        QHash<QUuid, QString> moved;
        // This iterates a copy, so the lock is not held during the renames; the new paths are
        // written back by id afterwards.
        for (const Song& song : current().songs) {
            const QString source = root.filePath(song.relativePath);
            if (!song.recorded || !QFileInfo::exists(source)) continue;
            const QString fileName = FileName::lastComponent(song.relativePath);
            const QString destination =
                names_.uniquePath(FileName::withoutExtension(fileName), FileName::extension(fileName), libraryRoot_);
            QFile file(source);
            if (!file.rename(destination)) {  // never replaces a file
                Log::warn(QStringLiteral("移动录音失败 ") + song.relativePath + QStringLiteral(": ") +
                          file.errorString());
                continue;
            }
            const QString lyrics = LyricsStore::sidecarPath(source);
            // The lyrics rename result is not checked; the song counts as moved once its audio
            // file moved.
            if (QFileInfo::exists(lyrics)) QFile::rename(lyrics, LyricsStore::sidecarPath(destination));
            // The new relative path is just the file name, because the destination is directly in
            // the root.
            moved.insert(song.id, FileName::lastComponent(destination));
        }

        const int count = int(moved.size());
        if (count > 0) {
            {
                std::lock_guard lock(mutex_);
                for (Song& song : lists_.songs) {
                    const auto found = moved.constFind(song.id);
                    if (found == moved.cend()) continue;
                    song.relativePath = *found;
                    song.recorded = false;
                }
            }
            saveIndexOnQueue();
            Log::info(QStringLiteral("已把 ") + QString::number(count) +
                      QStringLiteral(" 个 AirPlay 录音搬为本地音乐"));
        }
        platform::onMainThread(QPointer<MusicLibrary>(this), [this, completion, count] {
            if (count > 0) publish();
            if (completion) completion(count);
        });
    });
}

// ---- categories and export marks ----

void MusicLibrary::edit(const std::function<bool(Lists&)>& change) {
    bool save = false;
    {
        std::lock_guard lock(mutex_);
        // The change runs under the lock. publish() must come after the lock is released, because
        // it takes mutex_ again through current(), and std::mutex cannot be locked twice by one
        // thread.
        save = change(lists_);
    }
    publish();
    if (save) saveIndex();
}

void MusicLibrary::addCategory(const QString& name) {
    const QString trimmed = name.trimmed();
    edit([&](Lists& lists) {
        // An empty or duplicate name returns false, so nothing is saved; publish() then finds
        // nothing changed and stays silent.
        if (trimmed.isEmpty() || lists.categories.contains(trimmed)) return false;
        lists.categories.append(trimmed);
        return true;
    });
}

void MusicLibrary::removeCategory(const QString& name) {
    edit([&](Lists& lists) {
        // The name is used untrimmed here, and the save is queued even when the name was not
        // present.
        lists.categories.removeAll(name);
        for (Song& song : lists.songs)
            if (song.categories.contains(name)) song.categories.removeAll(name);
        return true;
    });
}

void MusicLibrary::renameCategory(const QString& oldName, const QString& newName) {
    const QString trimmed = newName.trimmed();
    edit([&](Lists& lists) {
        // Renaming onto an existing name is refused, so categories never merge. A name missing
        // from the list is still renamed on the songs.
        if (trimmed.isEmpty() || trimmed == oldName || lists.categories.contains(trimmed)) return false;
        const qsizetype at = lists.categories.indexOf(oldName);
        if (at >= 0) lists.categories[at] = trimmed;
        for (Song& song : lists.songs)
            if (song.categories.contains(oldName))
                std::replace(song.categories.begin(), song.categories.end(), oldName, trimmed);
        return true;
    });
}

void MusicLibrary::toggleCategory(const QString& name, const Song& target) {
    edit([&](Lists& lists) {
        // The song is looked up by id in the current lists, because the Song passed in may be an
        // older copy.
        const auto song =
            std::find_if(lists.songs.begin(), lists.songs.end(), [&](const Song& s) { return s.id == target.id; });
        if (song == lists.songs.end()) return false;
        // removeOne() removes the first occurrence. The category list itself is not touched, so a
        // name toggled onto a song need not appear there.
        if (!song->categories.removeOne(name)) song->categories.append(name);
        return true;
    });
}

void MusicLibrary::addToCategory(const QString& name, const QSet<QUuid>& songIDs) {
    if (name.isEmpty() || songIDs.isEmpty()) return;
    edit([&](Lists& lists) {
        bool changed = false;
        for (Song& song : lists.songs) {
            // The name is not added to the category list. Songs that already carry it are skipped,
            // so nothing is saved when none change.
            if (!songIDs.contains(song.id) || song.categories.contains(name)) continue;
            song.categories.append(name);
            changed = true;
        }
        return changed;
    });
}

void MusicLibrary::markAppleMusicSynced(const QSet<QUuid>& songIDs) {
    if (songIDs.isEmpty()) return;
    // One timestamp is taken for the whole batch, so every song marked in one call gets the same
    // value.
    const double now = ReferenceDate::now();
    edit([&](Lists& lists) {
        for (Song& song : lists.songs)
            if (songIDs.contains(song.id)) song.appleMusicSyncedAt = now;
        return true;
    });
}

QStringList MusicLibrary::artists() const {
    // This reads the published songs_, so it gives what the screens last received and belongs on
    // the main thread.
    return sortedDistinct(songs_, &Song::artist, localized(QStringLiteral("library.unknown_artist")));
}

QStringList MusicLibrary::albums() const {
    return sortedDistinct(songs_, &Song::album, localized(QStringLiteral("library.unknown_album")));
}
