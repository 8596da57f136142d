/*
 * Runs MusicLibrary end to end against a temporary home. Each test writes real files under the
 * library root, starts or rescans a library built by open(), waits on its busy flag or a
 * completion callback, then checks four things: the published song list, the saved index file, the
 * artwork and Trash folders, and the log. Every library built through open() counts its metadata
 * reads through the fixture's reader lambda, which is how tests tell reused records from re-read
 * ones. Unprivileged drops effective ids for a scope, so permission bits can really block the
 * library even when the suite runs as root.
 */
#include "library/MusicLibrary.h"

#include "core/AppPaths.h"
#include "core/Log.h"
#include "library/AudioMetadata.h"
#include "library/LibraryIndexFile.h"
#include "library/LyricsStore.h"
#include "platform/SystemError.h"
#include "support/FlacFixture.h"
#include "support/PrivateMounts.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the library's own order, so comparisons that do not sort first also check the order in
// which songs are published.
QStringList pathsOf(const QList<Song>& songs) {
    QStringList paths;
    for (const Song& song : songs) paths.append(song.relativePath);
    return paths;
}

// Linear search with QString equality, so the match is exact and case-sensitive; a null result
// means no song has that path, and the pointer is valid only while the given list is unchanged.
const Song* songAt(const QList<Song>& songs, const QString& relativePath) {
    for (const Song& song : songs)
        if (song.relativePath == relativePath) return &song;
    return nullptr;
}

// The path list includes hidden files, reaches into subfolders, is made relative to folder and is
// sorted, so the Trash and legacy-folder checks can compare it with a literal list.
QStringList filesBelow(const QString& folder) {
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) names.append(QDir(folder).relativeFilePath(it.next()));
    names.sort();
    return names;
}

// As root, the process acts as "nobody" while this lives, so that a folder's mode can lock the scan out.
class Unprivileged {
public:
    // Does nothing unless the effective uid is 0. The group is dropped before the user because
    // once seteuid leaves root, setegid would no longer be permitted.
    Unprivileged() {
        if (geteuid() != 0) return;
        EXPECT_EQ(setegid(65534), 0);
        EXPECT_EQ(seteuid(65534), 0);
        active_ = true;
    }
    // Restores in the reverse order: regaining uid 0 first is what allows the gid to be set back.
    ~Unprivileged() {
        if (!active_) return;
        EXPECT_EQ(seteuid(0), 0);
        EXPECT_EQ(setegid(0), 0);
    }

private:
    // Set only after both switches were attempted, so a non-root run never tries to regain root in
    // the destructor.
    bool active_ = false;
};

class MusicLibraryTest : public ::testing::Test {
protected:
    // Each test logs into its own temporary home, which is what logText searches; TearDown passes
    // an empty path once the test is over.
    void SetUp() override { Log::startFileLogging(home.path() + "/test.log"); }
    void TearDown() override { Log::startFileLogging(QString()); }

    // The reader bumps reads before delegating to AudioMetadata::read, so reads counts tag reads.
    // It is atomic because the library calls the reader from its queue rather than from the test
    // thread.
    std::unique_ptr<MusicLibrary> open() {
        return std::make_unique<MusicLibrary>(root, [this](const QString& path) {
            ++reads;
            return AudioMetadata::read(path);
        });
    }

    // A failed ASSERT here only returns from this helper; the failure still marks the test, and
    // the caller carries on.
    static void wait(MusicLibrary& library) { ASSERT_TRUE(waitUntil([&] { return !library.isScanning(); })); }

    // The returned library has finished its first scan, so songs() already reflects the folder and
    // any index it loaded.
    std::unique_ptr<MusicLibrary> started() {
        auto library = open();
        library->start();
        wait(*library);
        return library;
    }

    // Waits for this rescan's own completion callback rather than the busy flag, so it returns
    // only after that particular pass is done.
    static void rescan(MusicLibrary& library) {
        bool done = false;
        library.rescan([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // A missing or unreadable index becomes an empty LibraryIndex, so comparisons against it fail
    // instead of dereferencing nothing.
    static LibraryIndex savedIndex() {
        const auto read = LibraryIndexFile::read(AppPaths::libraryIndex());
        return read.index.value_or(LibraryIndex{});
    }

    // So that the user Unprivileged switches to reaches everything a test made.
    void openHomeToEveryone() const {
        // Capital X adds execute only to folders and files already executable, so every folder
        // becomes traversable for the unprivileged user without marking song files executable.
        EXPECT_EQ(system(("chmod -R a+rwX " + home.path().toStdString()).c_str()), 0);
    }

    // Reads the whole log file on each call, so a later call also contains every earlier line.
    QString logText() const { return QString::fromUtf8(readFile(home.path() + "/test.log")); }
    QString trash() const { return home.dataDir() + "/Trash"; }

    TempHome home;
    // home is declared first and is therefore built first, so the temporary home exists before
    // AppPaths is asked for the library root.
    const QString root = AppPaths::libraryRoot();
    std::atomic<int> reads{0};
};

// Every tagged fixture carries the album "Album"; tests give different files different seeds.
FlacFixture tagged(const QString& title, const QString& artist = "Artist", int seed = 1) {
    FlacFixture flac;
    flac.tags = {{"TITLE", title}, {"ARTIST", artist}, {"ALBUM", "Album"}};
    flac.seed = seed;
    return flac;
}

}  // namespace

TEST_F(MusicLibraryTest, FirstScanListsVisibleAudioFilesAsNewSongs) {
    // Extensions are matched without regard to case (c.FLAC, SONG.MP3), and only the last suffix
    // counts (x.flac.flac).
    tagged("Tagged").writeTo(root + "/sub/c.FLAC");
    FlacFixture{}.writeTo(root + "/x.flac.flac");
    tagged("Rec").writeTo(root + "/Recordings/r.flac");
    // Only the folder spelled exactly "Recordings" marks its songs as recorded; the lower-case
    // folder is an ordinary folder.
    FlacFixture{}.writeTo(root + "/recordings/lower.flac");
    for (const char* name : {"a.mp3", ".hidden.mp3", ".cache/b.mp3", "notes.txt", "SONG.MP3"})
        writeFile(root + "/" + name, "not really audio");

    // Six songs are expected. The hidden file, the file in a hidden folder and notes.txt are left
    // out, while the .mp3 files are listed even though their bytes are not audio.
    auto library = started();
    QStringList paths = pathsOf(library->songs());
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"Recordings/r.flac", "SONG.MP3", "a.mp3", "recordings/lower.flac", "sub/c.FLAC", "x.flac.flac"}));
    // One read per listed file, 6 in all: nothing is read twice on a first scan.
    EXPECT_EQ(reads, 6);

    const QList<Song>& songs = library->songs();
    EXPECT_EQ(songAt(songs, "sub/c.FLAC")->title, "Tagged");
    EXPECT_EQ(songAt(songs, "sub/c.FLAC")->artist, "Artist");
    EXPECT_NEAR(songAt(songs, "sub/c.FLAC")->duration, 0.1, 1e-9);
    // An untagged file takes its title from its name with the last suffix removed, so x.flac.flac
    // becomes "x" and a.mp3 becomes "a", while SONG.MP3 is expected to keep its whole name.
    EXPECT_EQ(songAt(songs, "x.flac.flac")->title, "x");
    EXPECT_EQ(songAt(songs, "SONG.MP3")->title, "SONG.MP3");
    EXPECT_EQ(songAt(songs, "a.mp3")->title, "a");
    EXPECT_TRUE(songAt(songs, "Recordings/r.flac")->recorded);
    EXPECT_FALSE(songAt(songs, "recordings/lower.flac")->recorded);
    // 16 is the byte length of "not really audio".
    EXPECT_EQ(songAt(songs, "a.mp3")->fileSize, 16);
    // Dates strictly increase along the published list, so the first scan gives each new song a
    // distinct, later date.
    for (qsizetype i = 1; i < songs.size(); ++i) EXPECT_LT(songs[i - 1].dateAdded, songs[i].dateAdded);
    // The first scan already saves the index, with the same records it publishes.
    EXPECT_EQ(savedIndex().songs, songs);
}

TEST_F(MusicLibraryTest, UnchangedFilesAreReusedChangedOnesReadAgainAndRestartsReadBackTheSameRecords) {
    for (int i = 0; i < 5; ++i) tagged(QString("Song %1").arg(i), "Artist", i).writeTo(root + QString("/s%1.flac").arg(i));
    FlacFixture covered = tagged("Covered");
    covered.cover = pngBytes;
    covered.writeTo(root + "/covered.flac");

    auto library = started();
    ASSERT_EQ(library->songs().size(), 6);
    const Song* cover = songAt(library->songs(), "covered.flac");
    // The artwork name is the song id in upper case without braces, plus a suffix matching the
    // image type.
    const QString pngName = cover->id.toString(QUuid::WithoutBraces).toUpper() + ".png";
    EXPECT_EQ(cover->artworkFile, pngName);
    EXPECT_EQ(readFile(AppPaths::artworkDir() + "/" + pngName), pngBytes);

    // Unchanged: same records, nothing read.
    const QList<Song> before = library->songs();
    reads = 0;
    rescan(*library);
    EXPECT_EQ(library->songs(), before);
    EXPECT_EQ(reads, 0);

    // A changed size re-reads the tags but keeps identity, dates, categories and the export mark.
    library->toggleCategory("Rock", *songAt(before, "s1.flac"));
    library->markAppleMusicSynced({songAt(before, "s1.flac")->id});
    const Song marked = *songAt(library->songs(), "s1.flac");
    tagged("Retitled", "Other", 99).writeTo(root + "/s1.flac");
    FlacFixture recovered = tagged("Covered");
    recovered.cover = jpegBytes;
    // The new cover and extra frames also change covered.flac, so two files are re-read: s1.flac
    // and this one.
    recovered.frames = 8820;
    recovered.writeTo(root + "/covered.flac");
    reads = 0;
    rescan(*library);
    // Only the two changed files are read; the other four records are reused.
    EXPECT_EQ(reads, 2);
    const Song changed = *songAt(library->songs(), "s1.flac");
    EXPECT_EQ(changed.id, marked.id);
    EXPECT_EQ(changed.dateAdded, marked.dateAdded);
    EXPECT_EQ(changed.categories, QStringList{"Rock"});
    EXPECT_EQ(changed.appleMusicSyncedAt, marked.appleMusicSyncedAt);
    EXPECT_EQ(changed.title, "Retitled");
    EXPECT_EQ(changed.artist, "Other");
    EXPECT_EQ(changed.fileSize, QFileInfo(root + "/s1.flac").size());
    EXPECT_EQ(library->categories(), QStringList{"Rock"});

    // From PNG to JPEG: the old cover file goes.
    const QString jpgName = cover->id.toString(QUuid::WithoutBraces).toUpper() + ".jpg";
    EXPECT_EQ(songAt(library->songs(), "covered.flac")->artworkFile, jpgName);
    EXPECT_FALSE(QFileInfo::exists(AppPaths::artworkDir() + "/" + pngName));
    EXPECT_EQ(readFile(AppPaths::artworkDir() + "/" + jpgName), jpegBytes);

    // A lost cover file is made again.
    QFile::remove(AppPaths::artworkDir() + "/" + jpgName);
    reads = 0;
    rescan(*library);
    // The cover of covered.flac is rebuilt by reading that one file again, although its size did
    // not change.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(readFile(AppPaths::artworkDir() + "/" + jpgName), jpegBytes);

    // A renamed file is a new song.
    QFile::rename(root + "/s2.flac", root + "/renamed.flac");
    rescan(*library);
    EXPECT_FALSE(songAt(library->songs(), "s2.flac"));
    // The renamed file gets a fresh id, and the record for the old path is gone.
    EXPECT_NE(songAt(library->songs(), "renamed.flac")->id, songAt(before, "s2.flac")->id);

    // The last edit is saved even when the application quits right away.
    library->addCategory("Jazz");
    const QList<Song> finalSongs = library->songs();
    // shutdown comes before the library is destroyed, so the queued save of "Jazz" is written; the
    // restarted library reads it back.
    library->shutdown();
    library.reset();

    auto restarted = open();
    reads = 0;
    // The spy is attached before start so that no emission of songsChanged is missed.
    QSignalSpy published(restarted.get(), &MusicLibrary::songsChanged);
    restarted->start();
    EXPECT_TRUE(restarted->isScanning());  // the index is read on the queue; busy until the scan is out
    EXPECT_TRUE(restarted->songs().isEmpty());
    wait(*restarted);
    EXPECT_EQ(restarted->songs(), finalSongs);
    EXPECT_EQ(restarted->categories(), (QStringList{"Rock", "Jazz"}));
    EXPECT_EQ(published.count(), 1);  // the index's list, which the scan left as it was
    // No reads after the restart: every file matches its record in the index.
    EXPECT_EQ(reads, 0);
}

TEST_F(MusicLibraryTest, EditsMadeWhileAScanRunsSurviveItsPublicationAndSave) {
    tagged("A").writeTo(root + "/a.flac");
    tagged("C", "Artist", 3).writeTo(root + "/c.flac");
    {
        // The first run saves the category "Old" on a.flac, giving the next run an index with
        // categories.
        auto first = started();
        first->toggleCategory("Old", *songAt(first->songs(), "a.flac"));
        first->shutdown();
    }
    tagged("B", "Artist", 2).writeTo(root + "/b.flac");  // the next scan reads this one

    // The gated reader signals that it has entered, then blocks until released, holding the second
    // scan in the middle of reading b.flac.
    std::atomic<bool> reading{false};
    std::atomic<bool> released{false};
    MusicLibrary library(root, [&](const QString& path) {
        reading = true;
        waitUntil([&] { return released.load(); });
        return AudioMetadata::read(path);
    });
    // Also when an assertion ends the test early: the library's queue drains before it goes.
    const auto release = qScopeGuard([&] { released = true; });
    library.start();
    // The index's two songs are published before the scan ends, while the reader is still blocked
    // on b.flac.
    ASSERT_TRUE(waitUntil([&] { return reading.load() && library.songs().size() == 2; }));
    const Song a = *songAt(library.songs(), "a.flac");
    const Song c = *songAt(library.songs(), "c.flac");
    // All these edits land while the scan is parked; after release, its publication must merge
    // with them rather than replace them.
    library.deleteSongs({c});
    library.removeCategory("Old");
    library.toggleCategory("New", a);
    library.markAppleMusicSynced({a.id});
    library.addCategory("Fresh");  // its save is the last one queued: it must write what the scan found
    released = true;
    // Waits both for the scan to finish and for c.flac's deletion to show, since the scan result
    // must not bring c.flac back.
    ASSERT_TRUE(waitUntil([&] { return !library.isScanning() && !songAt(library.songs(), "c.flac"); }));

    const Song after = *songAt(library.songs(), "a.flac");
    EXPECT_EQ(after.categories, QStringList{"New"});
    EXPECT_TRUE(after.appleMusicSyncedAt.has_value());
    EXPECT_EQ(library.categories(), (QStringList{"Fresh", "New"}));
    EXPECT_EQ(pathsOf(library.songs()), (QStringList{"a.flac", "b.flac"}));
    library.shutdown();
    // After shutdown the saved file holds exactly what memory holds, including the scan's b.flac
    // and the edits.
    EXPECT_EQ(savedIndex(), (LibraryIndex{library.songs(), library.categories()}));
}

TEST_F(MusicLibraryTest, SongsOfAFolderThatCannotBeListedStay) {
    tagged("Top").writeTo(root + "/top.flac");
    tagged("Locked").writeTo(root + "/locked/x.flac");
    auto library = started();
    const QList<Song> before = library->songs();
    ASSERT_EQ(before.size(), 2);

    // A sub-folder that cannot be listed for now.
    openHomeToEveryone();
    // With no permission bits the folder cannot be listed, but only for a non-root user, hence the
    // scope below.
    ASSERT_TRUE(QFile::setPermissions(root + "/locked", {}));
    {
        Unprivileged nobody;
        reads = 0;
        rescan(*library);
    }
    // The songs under the unlisted folder keep their records and nothing is read, since a folder
    // that cannot be listed is not treated as empty.
    EXPECT_EQ(library->songs(), before);
    EXPECT_EQ(reads, 0);

    // The whole library folder gone, as on a drive that is not mounted.
    QFile::setPermissions(root + "/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Renaming the root away imitates a drive that is not mounted.
    ASSERT_TRUE(QDir().rename(root, root + "-unmounted"));
    rescan(*library);
    EXPECT_EQ(library->songs(), before);
    EXPECT_FALSE(QFileInfo::exists(root));
    ASSERT_TRUE(QDir().rename(root + "-unmounted", root));
    rescan(*library);
    // Once the folder returns, the same records stand and the reads counter stays at 0 across both
    // passes.
    EXPECT_EQ(library->songs(), before);
    EXPECT_EQ(reads, 0);

    // A folder that can be listed and is really gone takes its songs along.
    QDir(root + "/locked").removeRecursively();
    // Only a folder that can be listed and is really gone drops its songs.
    rescan(*library);
    EXPECT_EQ(pathsOf(library->songs()), QStringList{"top.flac"});
}

TEST_F(MusicLibraryTest, NamesAreKeptExactlyAndThoseNotUtf8LeftOut) {
    tagged("Fine").writeTo(root + "/fine.flac");
    const QString marked = QChar(0xFEFF) + QString("marked.flac");  // U+FEFF is part of the name
    tagged("Marked").writeTo(root + "/" + marked);
    // The root as raw bytes, since the entries below are made with POSIX calls that take byte
    // paths.
    const QByteArray base = QFile::encodeName(root);
    // Qt cannot name these entries, so the temporary home would stay behind without this.
    const auto removeOddNames = qScopeGuard([&] { std::filesystem::remove_all(base.toStdString()); });
    // Two byte names that cannot be read as UTF-8: an empty file at the top and a folder holding
    // an empty .flac.
    for (const QByteArray& name : {QByteArray("/caf\xE9.flac"), QByteArray("/bad\xFF"), QByteArray("/bad\xFF/inner.flac")}) {
        const QByteArray path = base + name;
        if (name.endsWith(".flac")) {
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        } else {
            ASSERT_EQ(::mkdir(path.constData(), 0755), 0);
        }
    }
    auto library = started();
    QStringList paths = pathsOf(library->songs());
    paths.sort();
    // Only the two readable names are listed, and the name starting with U+FEFF is kept character
    // for character.
    EXPECT_EQ(paths, (QStringList{"fine.flac", marked}));
    EXPECT_EQ(songAt(library->songs(), marked)->title, "Marked");
    library->shutdown();
    // The saved index reproduces the exact names, U+FEFF included.
    EXPECT_EQ(savedIndex().songs, library->songs());
}

TEST_F(MusicLibraryTest, BadIndexFilesNeverCrashAndNeverLoseReadableRecords) {
    tagged("A").writeTo(root + "/a.flac");
    // A normal run produces a good index whose song carries the category "Kept", so the cases can
    // tell a reused record from a fresh one.
    LibraryIndex good;
    {
        auto library = started();
        library->toggleCategory("Kept", library->songs()[0]);
        good = {library->songs(), library->categories()};
        library->shutdown();
    }
    const QByteArray goodBytes = good.encode();
    // Four hostile entries share the good song's fields: one climbs out of the root, one is
    // absolute, one keeps a.flac but points its cover outside the artwork folder, and one names
    // the root itself.
    Song outside = good.songs[0];
    outside.id = QUuid::createUuid();
    outside.relativePath = "../outside.flac";
    Song absolute = outside;
    absolute.id = QUuid::createUuid();
    absolute.relativePath = "/etc/hostname";
    Song badCover = outside;
    badCover.id = QUuid::createUuid();
    badCover.relativePath = "a.flac";
    badCover.artworkFile = "../library.json";
    Song wholeLibrary = outside;
    wholeLibrary.id = QUuid::createUuid();
    wholeLibrary.relativePath = ".";
    const QByteArray hostile =
        LibraryIndex{{outside, good.songs[0], absolute, badCover, wholeLibrary}, good.categories}.encode();

    const char* setAside = "音乐库索引无法读取，已另存为 ";
    const char* copied = "音乐库索引原文件已另存为 ";
    // Each case gives the index bytes, the log text expected before the path of the copy kept
    // aside (null when no copy is made), and whether the good record survives.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* keptAs;  // the log line's text before the path of the file kept beside the index
        bool keepsRecord;
    } cases[] = {
        {"corrupt", "{this is not json", setAside, false},
        {"truncated", goodBytes.left(goodBytes.size() / 2), setAside, false},
        {"missing key", QByteArray(goodBytes).replace("\"recorded\":false,", ""), copied, false},
        {"empty", "", nullptr, false},
        {"hostile paths", hostile, nullptr, true},
        {"binary", QByteArray(300, '\xFF'), setAside, false},
    };
    // Each case starts from a wiped support folder and a real file one level above the root, so a
    // path escaping the root would reach something that exists.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.supportDir()).removeRecursively();
        writeFile(AppPaths::libraryIndex(), c.bytes);
        writeFile(home.musicDir() + "/outside.flac", "outside");
        auto library = started();
        library->shutdown();

        // Whatever the index holds, the scan ends with exactly one song, a.flac.
        ASSERT_EQ(library->songs().size(), 1);
        EXPECT_EQ(library->songs()[0].relativePath, "a.flac");
        // Only the hostile case keeps the original record with its category: its good entry
        // survives next to the rejected ones. In every other case a.flac returns as a new record.
        EXPECT_EQ(library->songs()[0] == good.songs[0], c.keepsRecord);
        // The file reachable through "../outside.flac" is never changed.
        EXPECT_EQ(readFile(home.musicDir() + "/outside.flac"), QByteArray("outside"));
        const QStringList kept = QDir(home.supportDir()).entryList({"library.json.unreadable-*"}, QDir::Files);
        // A copy is kept only when the index could not be used as written; the empty file and the
        // hostile one leave none.
        ASSERT_EQ(kept.size(), c.keptAs ? 1 : 0);
        if (c.keptAs) {
            EXPECT_EQ(readFile(home.supportDir() + "/" + kept[0]), c.bytes);
            EXPECT_TRUE(logText().contains(c.keptAs + home.supportDir() + "/" + kept[0]));
        }
        // Each case ends with a saved index matching memory, so the bad file does not linger.
        EXPECT_EQ(savedIndex().songs, library->songs());
    }
    EXPECT_TRUE(logText().contains("音乐库索引中的条目指向音乐库以外，已忽略: ../outside.flac"));
}

TEST_F(MusicLibraryTest, OneBadEntryCostsOnlyItselfAndCategoriesStay) {
    // Fifty songs as an earlier run left them: categories, export marks, no cover, files unchanged.
    QJsonArray songs;
    // Fifty prior records: categories alternate Even and Odd, every third song has an export mark,
    // and each file is 4 bytes to match fileSize, so a rescan would reuse them.
    for (int i = 0; i < 50; ++i) {
        Song song;
        song.id = QUuid::createUuid();
        song.relativePath = QString("song %1.mp3").arg(i);
        song.title = QString("Title %1").arg(i);
        song.categories = {i % 2 ? "Odd" : "Even"};
        song.dateAdded = i;
        song.fileSize = 4;
        if (i % 3 == 0) song.appleMusicSyncedAt = 1000 + i;
        writeFile(root + "/" + song.relativePath, "data");
        QJsonObject object = song.toJson();
        if (i == 17) object.insert("title", 17);  // one song whose title is a number
        songs.append(object);
    }
    writeFile(AppPaths::libraryIndex(),
              QJsonDocument(QJsonObject{{"songs", songs}, {"categories", QJsonArray{"Even", "Odd", "Empty", 5}}}).toJson());

    auto library = started();
    library->shutdown();
    // The number is dropped; the other names keep their order, including "Empty", which no song
    // uses.
    EXPECT_EQ(library->categories(), (QStringList{"Even", "Odd", "Empty"}));
    ASSERT_EQ(library->songs().size(), 50);  // the bad entry's file comes back as a new song
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        const Song* song = songAt(library->songs(), QString("song %1.mp3").arg(i));
        ASSERT_TRUE(song);
        if (i == 17) {
            // Song 17 gets a new id and loses its category. Ids are compared as lower-case text
            // without braces.
            EXPECT_NE(song->id.toString(QUuid::WithoutBraces), songs[i].toObject()["id"].toString().toLower());
            EXPECT_TRUE(song->categories.isEmpty());
        } else {
            EXPECT_EQ(*song, *Song::fromJson(songs[i]));
        }
    }
    // Only song 17 is read; the other 49 match their records and are reused unread.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(savedIndex().songs, library->songs());
    EXPECT_TRUE(logText().contains("音乐库索引中的条目无法读取，已忽略: songs[17] song 17.mp3"));
    EXPECT_TRUE(logText().contains("音乐库索引中的条目无法读取，已忽略: categories[3]"));
}

TEST_F(MusicLibraryTest, AnEmptiedFolderKeepsEverySongUntilItsFilesReturn) {
    tagged("A").writeTo(root + "/a.flac");
    tagged("B", "Artist", 2).writeTo(root + "/sub/b.flac");
    QList<Song> before;
    {
        auto library = started();
        library->toggleCategory("Kept", library->songs()[0]);
        library->markAppleMusicSynced({library->songs()[1].id});
        before = library->songs();
        library->shutdown();
    }
    // The mount point of a drive that is not mounted: there, but empty. Not even a restart loses a song.
    ASSERT_TRUE(QDir().rename(root, root + "-unmounted"));
    ASSERT_TRUE(QDir().mkpath(root));
    // Two runs, so a restart over the empty folder also keeps every record and saves them
    // unchanged.
    for (int run = 0; run < 2; ++run) {
        auto library = started();
        rescan(*library);
        library->shutdown();
        EXPECT_EQ(library->songs(), before);
        EXPECT_EQ(savedIndex().songs, before);
    }
    EXPECT_TRUE(logText().contains("音乐库文件夹中没有一首已知的歌曲，保留索引中的歌曲: " + root));

    // Back again: same records, nothing read.
    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(QDir().rename(root + "-unmounted", root));
    reads = 0;
    auto library = started();
    EXPECT_EQ(library->songs(), before);
    // The returned files match their kept records, so nothing is read.
    EXPECT_EQ(reads, 0);
}

TEST_F(MusicLibraryTest, OlderRecordingsFolderIsMergedOnce) {
    const QString legacy = home.musicDir() + "/AirPlay录音";
    tagged("A").writeTo(legacy + "/a.flac");
    // The pairs set up each outcome: b differs and takes "b (2)", c is identical and counts as a
    // duplicate, d takes "d (3)" because "d (2)" is taken, and same/x.flac is identical.
    writeFile(legacy + "/b.flac", "older b");
    writeFile(legacy + "/.DS_Store", "x");
    writeFile(legacy + "/album/inner.flac", "inner");
    writeFile(root + "/Recordings/b.flac", "library b");  // another recording of the same name
    writeFile(legacy + "/c.flac", "same c");
    writeFile(root + "/Recordings/c.flac", "same c");     // the very same recording
    writeFile(legacy + "/d", "older d");
    writeFile(root + "/Recordings/d", "library d");
    writeFile(root + "/Recordings/d (2)", "taken");
    writeFile(legacy + "/same/x.flac", "x");
    writeFile(root + "/Recordings/same/x.flac", "x");

    auto library = started();
    EXPECT_FALSE(QFileInfo::exists(legacy));
    // The library's own b.flac is never overwritten; the older one takes the next free name.
    EXPECT_EQ(readFile(root + "/Recordings/b.flac"), QByteArray("library b"));
    EXPECT_EQ(readFile(root + "/Recordings/b (2).flac"), QByteArray("older b"));
    EXPECT_EQ(readFile(root + "/Recordings/c.flac"), QByteArray("same c"));
    EXPECT_FALSE(QFileInfo::exists(root + "/Recordings/c (2).flac"));
    EXPECT_EQ(readFile(root + "/Recordings/d (3)"), QByteArray("older d"));
    EXPECT_EQ(readFile(root + "/Recordings/album/inner.flac"), QByteArray("inner"));
    // All six legacy entries end in the Trash, moved ones and duplicates alike; folders go as
    // whole entries, each with one .trashinfo.
    EXPECT_EQ(filesBelow(trash() + "/files"), (QStringList{"a.flac", "album/inner.flac", "b.flac", "c.flac", "d", "same/x.flac"}));
    EXPECT_EQ(filesBelow(trash() + "/info"), (QStringList{"a.flac.trashinfo", "album.trashinfo", "b.flac.trashinfo",
                                                          "c.flac.trashinfo", "d.trashinfo", "same.trashinfo"}));
    const QString log = logText();
    // Worked count: a.flac, b.flac, d and album are moved (4), while c.flac and same are
    // duplicates (2); .DS_Store is counted in neither.
    EXPECT_TRUE(log.contains("INFO 旧录音目录已并入音乐库：搬入 4 个、清理重复 2 个 -> " + root + "/Recordings\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("INFO 已删除空的旧录音目录: " + legacy + "\n"));
    const Song* moved = songAt(library->songs(), "Recordings/a.flac");
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->recorded);
    library->shutdown();
    library.reset();

    // Logging is restarted and the second launch is expected to leave the log empty, so the merge
    // and its cleanup ran only once.
    Log::startFileLogging(home.path() + "/test.log");
    auto again = started();
    EXPECT_EQ(logText(), QString());
    // Still six Trash entries: the second launch trashes nothing more.
    EXPECT_EQ(filesBelow(trash() + "/files").size(), 6);
}

TEST_F(MusicLibraryTest, OlderEntryThatCannotBeCopiedStaysForTheNextLaunch) {
    const QString legacy = home.musicDir() + "/AirPlay录音";
    writeFile(legacy + "/a.flac", "a");
    writeFile(legacy + "/album/readable.flac", "readable");
    writeFile(legacy + "/album/unreadable.flac", "unreadable");
    openHomeToEveryone();
    // One unreadable file inside album makes that whole folder impossible to copy.
    ASSERT_TRUE(QFile::setPermissions(legacy + "/album/unreadable.flac", {}));
    {
        Unprivileged nobody;
        auto library = started();
        library->shutdown();
    }
    const QString log = logText();
    // album is kept with a warning, while a.flac is still moved, giving the count of 1.
    EXPECT_TRUE(log.contains("WARN 旧录音搬移失败，保留原文件: album\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("INFO 旧录音目录已并入音乐库：搬入 1 个、清理重复 0 个 -> "));
    // The legacy folder still has entries, so no removal is logged.
    EXPECT_EQ(log.count("已删除空的旧录音目录"), 0);
    // A folder whose copy failed leaves nothing half-made in the library.
    EXPECT_FALSE(QFileInfo::exists(root + "/Recordings/album"));  // no half-made copy
    EXPECT_EQ(filesBelow(legacy), (QStringList{"album/readable.flac", "album/unreadable.flac"}));

    // Once the file is readable again, the next launch moves album and removes the emptied legacy
    // folder.
    ASSERT_TRUE(QFile::setPermissions(legacy + "/album/unreadable.flac", QFile::ReadOwner | QFile::WriteOwner));
    auto again = started();
    EXPECT_EQ(readFile(root + "/Recordings/album/unreadable.flac"), QByteArray("unreadable"));
    EXPECT_FALSE(QFileInfo::exists(legacy));
}

TEST_F(MusicLibraryTest, OlderFolderWithHiddenEntriesOnlyIsRemovedSilently) {
    const QString legacy = home.musicDir() + "/AirPlay录音";
    writeFile(legacy + "/.DS_Store", "x");
    auto library = started();
    // A legacy folder with only hidden entries is removed without a merge line, but its removal is
    // still logged once.
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_EQ(logText().count("旧录音目录已并入"), 0);
    EXPECT_EQ(logText().count("已删除空的旧录音目录"), 1);
}

TEST_F(MusicLibraryTest, DeleteMovesFilesAndLyricsToTheTrashAndDropsCovers) {
    FlacFixture withCover = tagged("A");
    withCover.cover = jpegBytes;
    withCover.writeTo(root + "/Recordings/A.flac");
    // The .lrc sidecar shares the song's base name, which is how its lyrics are found and trashed
    // together with it.
    writeFile(root + "/Recordings/A.lrc", "[00:01.00]a");
    tagged("B", "Artist", 2).writeTo(root + "/B.flac");
    writeFile(root + "/B.lrc", "[00:01.00]b");
    tagged("C", "Artist", 3).writeTo(root + "/C.flac");
    tagged("D", "Artist", 4).writeTo(root + "/D.flac");
    auto library = started();
    const QList<Song> songs = library->songs();
    const Song a = *songAt(songs, "Recordings/A.flac");
    ASSERT_TRUE(a.artworkFile);

    QFile::remove(root + "/D.flac");  // already gone: the warning, and the record still goes
    library->deleteSongs({a, *songAt(songs, "B.flac"), *songAt(songs, "D.flac")});
    // Deletion runs asynchronously; the list shrinks to C.flac once it is done.
    ASSERT_TRUE(waitUntil([&] { return library->songs().size() == 1; }));
    EXPECT_EQ(pathsOf(library->songs()), QStringList{"C.flac"});
    // The lyrics go to the Trash with their songs; D.flac has no file left to move.
    EXPECT_EQ(filesBelow(trash() + "/files"), (QStringList{"A.flac", "A.lrc", "B.flac", "B.lrc"}));
    EXPECT_EQ(filesBelow(trash() + "/info"), (QStringList{"A.flac.trashinfo", "A.lrc.trashinfo", "B.flac.trashinfo", "B.lrc.trashinfo"}));
    const QString info = QString::fromUtf8(readFile(trash() + "/info/A.flac.trashinfo"));
    // Trash entries follow the freedesktop.org Trash layout: a file under files and a .trashinfo
    // under info.
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=")) << info.toStdString();
    EXPECT_TRUE(info.contains("DeletionDate="));
    // The cover file is deleted outright, not moved to the Trash.
    EXPECT_FALSE(QFileInfo::exists(AppPaths::artworkDir() + "/" + *a.artworkFile));
    EXPECT_TRUE(logText().contains("WARN 移入废纸篓失败 D.flac: "));
    library->shutdown();
    EXPECT_EQ(pathsOf(savedIndex().songs), QStringList{"C.flac"});
}

// On a read-only library folder the move to the Trash fails: the song stays with its record (id,
// categories, date, export mark), lyrics and cover, the caller learns why, and the log names the real
// cause. A song whose file is already gone still leaves.
TEST_F(MusicLibraryTest, ADeleteTheFolderRefusesKeepsTheSongAndNamesTheCause) {
    // Mounting the root read-only needs root and a private mount namespace.
    if (!PrivateMounts::available()) GTEST_SKIP() << "a read-only mount needs root and unshare";
    if (!PrivateMounts::here()) return;
    FlacFixture withCover = tagged("A");
    withCover.cover = jpegBytes;
    withCover.writeTo(root + "/A.flac");
    writeFile(root + "/A.lrc", "[00:01.00]a");
    tagged("B", "Artist", 2).writeTo(root + "/B.flac");
    auto library = started();
    const Song a = *songAt(library->songs(), "A.flac");
    const Song b = *songAt(library->songs(), "B.flac");
    ASSERT_TRUE(a.artworkFile);
    library->addCategory("Kept");
    library->toggleCategory("Kept", a);
    library->markAppleMusicSynced({a.id});
    const Song marked = *songAt(library->songs(), "A.flac");
    QFile::remove(root + "/B.flac");
    // From here on, the root cannot be written at all, whatever its permission bits say.
    ASSERT_TRUE(PrivateMounts::makeReadOnly(root));

    std::optional<QList<MusicLibrary::KeptSong>> kept;
    // The callback gets the songs that could not be deleted, with a failure cause for each.
    library->deleteSongs({marked, b}, [&](const QList<MusicLibrary::KeptSong>& songs) { kept = songs; });
    ASSERT_TRUE(waitUntil([&] { return kept.has_value(); }));
    ASSERT_EQ(kept->size(), 1);
    EXPECT_EQ(kept->first().song.id, a.id);
    EXPECT_EQ(kept->first().failure.cause, Trash::Failure::Cause::readOnlyFolder);
    // The kept song's record is unchanged, still carrying its category and export mark.
    ASSERT_EQ(library->songs(), QList<Song>{marked});
    EXPECT_TRUE(QFileInfo::exists(root + "/A.lrc"));
    EXPECT_TRUE(QFileInfo::exists(AppPaths::artworkDir() + "/" + *a.artworkFile));
    // The log carries the system's own text for EROFS, not a generic message.
    EXPECT_TRUE(logText().contains("WARN 移入废纸篓失败 A.flac: " + platform::systemErrorText(EROFS))) << logText().toStdString();
    library->shutdown();
    const QList<Song> saved = savedIndex().songs;
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().id, a.id);
    EXPECT_EQ(saved.first().categories, QStringList{"Kept"});
    EXPECT_TRUE(saved.first().appleMusicSyncedAt);
}

// A folder without write permission keeps its song the same way, and says so.
TEST_F(MusicLibraryTest, ADeleteFromAFolderWithoutWritePermissionKeepsTheSong) {
    tagged("R").writeTo(root + "/Recordings/R.flac");
    auto library = started();
    const Song song = library->songs().value(0);
    openHomeToEveryone();
    // Owner and others may read and traverse Recordings but not write it, so the unprivileged user
    // cannot remove R.flac.
    ASSERT_TRUE(QFile::setPermissions(root + "/Recordings", QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                                QFile::ExeOther));
    std::optional<QList<MusicLibrary::KeptSong>> kept;
    {
        Unprivileged nobody;
        library->deleteSongs({song}, [&](const QList<MusicLibrary::KeptSong>& songs) { kept = songs; });
        ASSERT_TRUE(waitUntil([&] { return kept.has_value(); }));
    }
    ASSERT_EQ(kept->size(), 1);
    // A missing write permission reports notPermitted, and the log carries the system text for
    // EACCES.
    EXPECT_EQ(kept->first().failure.cause, Trash::Failure::Cause::notPermitted);
    EXPECT_EQ(library->songs(), QList<Song>{song});
    EXPECT_TRUE(QFileInfo::exists(root + "/Recordings/R.flac"));
    EXPECT_TRUE(logText().contains("WARN 移入废纸篓失败 Recordings/R.flac: " + platform::systemErrorText(EACCES)))
        << logText().toStdString();
}

TEST_F(MusicLibraryTest, ImportCopiesUnderFreeNamesAndNeverOverwrites) {
    const QString outside = home.path() + "/Downloads";
    tagged("Imported").writeTo(outside + "/Song.FLAC");
    writeFile(outside + "/Song.lrc", "[00:01.00]first words");
    writeFile(outside + "/notes.txt", "text");
    tagged("Inside").writeTo(root + "/inside.flac");
    auto library = started();

    int copied = -1;
    QSignalSpy scanning(library.get(), &MusicLibrary::isScanningChanged);
    // Four inputs: an audio file from outside, a text file, a file already inside the root, and a
    // missing file named through "..".
    library->importFiles({outside + "/Song.FLAC", outside + "/notes.txt", root + "/inside.flac", outside + "/../Downloads/missing.mp3"},
                         [&](int count) { copied = count; });
    // isScanning turns true as soon as importFiles is called and turns false once before the
    // callback, so the spy sees two changes.
    EXPECT_TRUE(library->isScanning());
    ASSERT_TRUE(waitUntil([&] { return copied >= 0; }));
    // Only Song.FLAC is copied: the text file is not audio, the file inside the root is not copied
    // again, and the missing one is logged.
    EXPECT_EQ(copied, 1);
    EXPECT_FALSE(library->isScanning());
    EXPECT_EQ(scanning.count(), 2);
    // The copy takes a lower-case extension, Song.FLAC becoming Song.flac.
    EXPECT_EQ(readFile(root + "/Song.flac"), readFile(outside + "/Song.FLAC"));
    EXPECT_EQ(songAt(library->songs(), "Song.flac")->title, "Imported");
    EXPECT_EQ(readFile(root + "/Song.lrc"), QByteArray("[00:01.00]first words"));  // the lyrics come along
    // The warning names the path as it was passed in, ".." included.
    EXPECT_TRUE(logText().contains("WARN 导入失败 " + outside + "/../Downloads/missing.mp3: "));

    const QByteArray first = readFile(root + "/Song.flac");
    tagged("Second", "Artist", 7).writeTo(outside + "/Song.FLAC");
    writeFile(outside + "/Song.lrc", "[00:01.00]second words");
    // A free audio name whose sidecar name holds another song's lyrics: those stay.
    writeFile(root + "/Tune.mp3", "mp3");
    writeFile(root + "/Tune.lrc", "[00:01.00]the mp3's words");
    tagged("Tune", "Artist", 8).writeTo(outside + "/Tune.flac");
    writeFile(outside + "/Tune.lrc", "[00:01.00]the flac's words");
    copied = -1;
    library->importFiles({outside + "/Song.FLAC", outside + "/Tune.flac"}, [&](int count) { copied = count; });
    ASSERT_TRUE(waitUntil([&] { return copied >= 0; }));
    EXPECT_EQ(copied, 2);
    // Nothing is overwritten: the second copy takes "Song (2).flac", and its lyrics follow to
    // "Song (2).lrc".
    EXPECT_EQ(readFile(root + "/Song.flac"), first);
    EXPECT_EQ(readFile(root + "/Song.lrc"), QByteArray("[00:01.00]first words"));
    EXPECT_EQ(songAt(library->songs(), "Song (2).flac")->title, "Second");
    EXPECT_EQ(readFile(root + "/Song (2).lrc"), QByteArray("[00:01.00]second words"));
    EXPECT_EQ(readFile(root + "/Tune.flac"), readFile(outside + "/Tune.flac"));
    // Tune.flac is a free name but Tune.lrc belongs to the mp3, so the flac's lyrics are skipped
    // with a warning while the audio still counts toward the 2 copies.
    EXPECT_EQ(readFile(root + "/Tune.lrc"), QByteArray("[00:01.00]the mp3's words"));
    EXPECT_TRUE(logText().contains("WARN 导入歌词失败 " + outside + "/Tune.lrc: "));
}

TEST_F(MusicLibraryTest, RecordingsMoveToTheTopWithoutOverwritingAnything) {
    tagged("Song").writeTo(root + "/Recordings/Song.flac");
    writeFile(root + "/Recordings/Song.lrc", "[00:01.00]recorded");
    tagged("Local", "Artist", 2).writeTo(root + "/Song.flac");
    writeFile(root + "/Song (2).lrc", "[00:01.00]someone else's");
    auto library = started();
    const Song recording = *songAt(library->songs(), "Recordings/Song.flac");
    ASSERT_TRUE(recording.recorded);
    library->toggleCategory("Live", recording);

    int moved = -1;
    library->moveRecordingsToLocal([&](int count) { moved = count; });
    ASSERT_TRUE(waitUntil([&] { return moved >= 0; }));
    // Song.flac is taken at the top, so the recording becomes "Song (2).flac", keeping its id and
    // category and losing its recorded mark.
    EXPECT_EQ(moved, 1);
    const Song* after = songAt(library->songs(), "Song (2).flac");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->id, recording.id);
    EXPECT_EQ(after->categories, QStringList{"Live"});
    EXPECT_FALSE(after->recorded);
    EXPECT_FALSE(QFileInfo::exists(root + "/Recordings/Song.flac"));
    EXPECT_EQ(readFile(root + "/Song (2).lrc"), QByteArray("[00:01.00]someone else's"));
    // "Song (2).lrc" already holds other lyrics, so the recording's lyrics stay in Recordings.
    EXPECT_EQ(readFile(root + "/Recordings/Song.lrc"), QByteArray("[00:01.00]recorded"));  // left behind
    EXPECT_TRUE(logText().contains("INFO 已把 1 个 AirPlay 录音搬为本地音乐\n"));

    reads = 0;
    rescan(*library);
    EXPECT_EQ(*songAt(library->songs(), "Song (2).flac"), *after);
    // The moved record already has the new path and matching size, so a rescan reuses it without
    // reading.
    EXPECT_EQ(reads, 0);

    // With nothing left to move: no save and no log line.
    library->shutdown();
    auto restarted = started();
    // Deleting the index right after start makes any later save visible.
    ASSERT_TRUE(QFile::remove(AppPaths::libraryIndex()));
    moved = -1;
    restarted->moveRecordingsToLocal([&](int count) { moved = count; });
    ASSERT_TRUE(waitUntil([&] { return moved >= 0; }));
    EXPECT_EQ(moved, 0);
    restarted->shutdown();
    // Nothing to move means no save at all.
    EXPECT_FALSE(QFileInfo::exists(AppPaths::libraryIndex()));
    EXPECT_EQ(logText().count("搬为本地音乐"), 1);
}

TEST_F(MusicLibraryTest, FailedMovesAndSavesAreLoggedAndChangeNothingUntilTheNextSave) {
    tagged("Song").writeTo(root + "/Recordings/Song.flac");
    auto library = started();
    const QList<Song> before = library->songs();
    const QByteArray savedBefore = readFile(AppPaths::libraryIndex());

    // The library and support folders cannot be written for now.
    openHomeToEveryone();
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    // The library, Recordings and support folders become read-only for everyone, the owner
    // included.
    for (const QString& folder : {root, root + "/Recordings", home.supportDir()})
        ASSERT_TRUE(QFile::setPermissions(folder, readOnly));
    {
        Unprivileged nobody;
        int moved = -1;
        library->moveRecordingsToLocal([&](int count) { moved = count; });
        ASSERT_TRUE(waitUntil([&] { return moved >= 0; }));
        // The move fails and reports 0, and the record keeps its old path.
        EXPECT_EQ(moved, 0);
        library->addCategory("Rock");
        rescan(*library);  // runs after the save
    }
    EXPECT_EQ(library->songs(), before);
    EXPECT_TRUE(QFileInfo::exists(root + "/Recordings/Song.flac"));
    // The failed save leaves the previous index file byte for byte.
    EXPECT_EQ(readFile(AppPaths::libraryIndex()), savedBefore);
    const QString log = logText();
    EXPECT_TRUE(log.contains("WARN 移动录音失败 Recordings/Song.flac: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("WARN 保存音乐库索引失败: "));

    for (const QString& folder : {root, root + "/Recordings", home.supportDir()})
        ASSERT_TRUE(QFile::setPermissions(folder, readOnly | QFile::WriteOwner));
    library->addCategory("Jazz");
    library->shutdown();
    EXPECT_EQ(savedIndex().categories, (QStringList{"Rock", "Jazz"}));
}

TEST_F(MusicLibraryTest, CategoryEdits) {
    tagged("One").writeTo(root + "/one.flac");
    tagged("Two", "Artist", 2).writeTo(root + "/two.flac");
    auto library = started();
    const Song one = library->songs()[0];
    const Song two = library->songs()[1];
    const auto categoriesOf = [&](const Song& song) { return songAt(library->songs(), song.relativePath)->categories; };

    // Names are trimmed, a name already present is ignored, and a name of only whitespace is
    // ignored.
    library->addCategory("  Rock  ");
    library->addCategory("Rock");
    library->addCategory(" \t\n");
    EXPECT_EQ(library->categories(), QStringList{"Rock"});

    library->addToCategory("Rock", {one.id, two.id});
    library->addCategory("Pop");
    // Renaming onto an existing name is refused rather than merging two categories.
    library->renameCategory("Rock", "Pop");  // no merge
    EXPECT_EQ(library->categories(), (QStringList{"Rock", "Pop"}));
    // The new name is trimmed, and every song in the category takes the new name.
    library->renameCategory("Rock", " Metal ");
    EXPECT_EQ(library->categories(), (QStringList{"Metal", "Pop"}));
    EXPECT_EQ(categoriesOf(one), QStringList{"Metal"});

    // Each pair of toggles cancels out, and the song's list is expected to read "B" before
    // "Metal".
    library->toggleCategory("B", one);
    library->toggleCategory("Metal", one);
    library->toggleCategory("Metal", one);
    EXPECT_EQ(categoriesOf(one), (QStringList{"B", "Metal"}));
    library->toggleCategory("Metal", one);
    library->toggleCategory("Metal", one);
    EXPECT_EQ(categoriesOf(one), (QStringList{"B", "Metal"}));

    // Removing a category also removes it from every song that had it.
    library->removeCategory("Metal");
    EXPECT_EQ(library->categories(), QStringList{"Pop"});
    EXPECT_EQ(categoriesOf(one), QStringList{"B"});
    EXPECT_EQ(categoriesOf(two), QStringList{});

    library->markAppleMusicSynced({two.id});
    EXPECT_TRUE(songAt(library->songs(), "two.flac")->appleMusicSyncedAt);
    EXPECT_FALSE(songAt(library->songs(), "one.flac")->appleMusicSyncedAt);

    library->shutdown();
    EXPECT_EQ(savedIndex(), (LibraryIndex{library->songs(), library->categories()}));
}

TEST_F(MusicLibraryTest, ArtistsAndAlbumsAreDistinctInScalarOrder) {
    tagged("1", "b", 1).writeTo(root + "/1.flac");
    tagged("2", "A", 2).writeTo(root + "/2.flac");
    FlacFixture{}.writeTo(root + "/3.flac");
    tagged("4", "b", 4).writeTo(root + "/4.flac");
    tagged("5", QString::fromUtf16(u"e\u0301"), 5).writeTo(root + "/5.flac");
    tagged("6", QString::fromUtf16(u"\u00e9"), 6).writeTo(root + "/6.flac");
    auto library = started();
    QStringList artists = library->artists();
    // Four artists: "b" appears twice, the untagged file becomes "Unknown Artist", and the
    // composed and decomposed spellings of é count as one name.
    ASSERT_EQ(artists.size(), 4);  // the two spellings of "é" are one name
    // Brought to NFC before comparing, since either spelling may be the one kept.
    artists[3] = artists[3].normalized(QString::NormalizationForm_C);
    // The order follows character values rather than locale: upper-case "A", then "Unknown
    // Artist", then lower-case "b", then é.
    EXPECT_EQ(artists, (QStringList{"A", "Unknown Artist", "b", QString::fromUtf16(u"\u00e9")}));
    EXPECT_EQ(library->albums(), (QStringList{"Album", "Unknown Album"}));
}

// A FIFO without a writer blocks whoever opens it for reading, and a link to a device reads without
// end: neither may stall the library queue, whether it sits among the songs, is imported, is a lyrics
// sidecar or takes the place of the index.
TEST_F(MusicLibraryTest, WhatIsNotARegularFileIsSkippedWithAWarning) {
    tagged("Real").writeTo(root + "/real.flac");
    // A FIFO and two device links pose as songs, another FIFO as real.flac's lyrics, and a third
    // takes the index's place.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.flac").constData(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(root + "/x.flac").constData()), 0);
    ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(root + "/null.mp3").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/real.lrc").constData(), 0644), 0);
    // The index folder may not exist yet, and mkfifo does not create parent folders.
    QDir().mkpath(QFileInfo(AppPaths::libraryIndex()).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(AppPaths::libraryIndex()).constData(), 0644), 0);

    auto library = started();
    EXPECT_EQ(pathsOf(library->songs()), QStringList{"real.flac"});
    // Only real.flac is read; each of the three other entries is logged once.
    EXPECT_EQ(reads, 1);
    const QString log = logText();
    for (const char* name : {"pipe.flac", "x.flac", "null.mp3"})
        EXPECT_EQ(log.count(QString("WARN 跳过非普通文件: ") + name + "\n"), 1) << name << "\n" << log.toStdString();
    // The FIFO in the index's place counts as an unreadable index and is set aside.
    EXPECT_TRUE(log.contains("WARN 音乐库索引无法读取，已另存为 ")) << log.toStdString();
    // A FIFO sidecar yields no lyrics.
    EXPECT_FALSE(LyricsStore::load(library->songs().first(), root));

    const QString outside = home.path() + "/Downloads";
    QDir().mkpath(outside);
    ASSERT_EQ(::mkfifo(QFile::encodeName(outside + "/pipe.flac").constData(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(outside + "/zero.mp3").constData()), 0);
    int copied = -1;
    library->importFiles({outside + "/pipe.flac", outside + "/zero.mp3"}, [&](int count) { copied = count; });
    ASSERT_TRUE(waitUntil([&] { return copied >= 0; }));
    // Neither special file is imported; both are logged with the reason text that ends each import
    // warning.
    EXPECT_EQ(copied, 0);
    for (const char* name : {"/pipe.flac", "/zero.mp3"})
        EXPECT_TRUE(logText().contains("WARN 导入失败 " + outside + name + ": 不是普通文件\n")) << logText().toStdString();
    library->shutdown();
    // The saved index lists only the real song.
    EXPECT_EQ(pathsOf(savedIndex().songs), QStringList{"real.flac"});
}
