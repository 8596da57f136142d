/*
 * Tests AppleMusicExporter end to end against a shell script that the fixture writes as the
 * collection program, so each test chooses how the program answers and can read back every call it
 * got. ExporterTest gives the exporter a setup function pointing at that script and at the
 * collection folder. answer() rewrites the script, run() starts a sync and waits for its summary,
 * and mp3() and flac() put real audio and lyrics files into the library folder. Tests check the
 * summary, the call log, what stays in the staging folder and, through mutagen, the staged M4A's
 * tags. Two plain tests check the staging file name and CollectionFolderCheck on their own.
 */
#include "ExportTestSupport.h"

#include "core/AppPaths.h"
#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "core/LogTexts.h"
#include "export/AppleMusicExporter.h"
#include "export/CollectionFolderCheck.h"
#include "export/ExportFiles.h"
#include "support/AudioFileFixtures.h"
#include "support/FlacFixture.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// How the scripted collection program answers; every call is logged as "FILE|LYRICS" first.
enum class Answer { copy, refer, deny, hang };

class ExporterTest : public ::testing::Test {
protected:
    // The first member of Options is the staging-folder function; it is empty here, and a test
    // below fills it to send conversions to /proc. The second builds the bridge setup. The
    // exporter calls it later, so it reads collectionDir_ at that time and a test may set that
    // field after construction.
    ExporterTest()
        : exporter_(AppleMusicExporter::Options{{}, [this] {
              AppleMusicBridge::Setup setup;
              setup.program = home_.path() + "/bridge";
              setup.collectionDir = collectionDir_.isEmpty() ? collection() : collectionDir_;
              return setup;
          }}) {
        // The library folder must exist before mp3() and flac() write into it. The copy answer is
        // the default, so tests that do not set one get a program that succeeds.
        QDir().mkpath(root());
        answer(Answer::copy);
    }

    QString root() const { return home_.musicDir() + "/tundra-music"; }
    QString staging() const { return AppPaths::appleMusicStagingDir(); }
    QString collection() const { return home_.path() + "/collection"; }
    QString callLog() const { return home_.path() + "/calls"; }

    void answer(Answer answer) {
        // Every answer first appends "$1|$2" to the call log, so calls() can compare whole lines.
        // The exporter passes the song file first and the lyrics file, or an empty argument,
        // second, so an MP3 without lyrics logs as "path|".
        QByteArray body = "printf '%s|%s\\n' \"$1\" \"$2\" >> '" + callLog().toUtf8() + "'\n";
        const QByteArray coll = collection().toUtf8();
        switch (answer) {
        case Answer::copy:
            // The copy answer copies the lyrics file when one was given, then the song, and prints
            // the copy's path in the collection. With an empty second argument the test before &&
            // is false, but the script still goes on to copy the song.
            body += "mkdir -p '" + coll + "'\n[ -n \"$2\" ] && cp \"$2\" '" + coll + "/'\ncp \"$1\" '" + coll +
                    "/' && echo '" + coll + "'/\"$(basename \"$1\")\"";
            break;
        // Printing the path it was given leaves the collection pointing at the staged file, so the
        // exporter must keep that file.
        case Answer::refer: body += "echo \"$1\""; break;
        // Exit status 77 with this text is what the run reads as a missing permission, as the deny
        // tests below expect.
        case Answer::deny: body += "echo 'not permitted' >&2; exit 77"; break;
        // exec lets sleep take over the shell's process, so a cancel has to end that process
        // itself for the run to stop.
        case Answer::hang: body += "exec sleep 600"; break;
        }
        writeScript(home_.path() + "/bridge", body);
    }

    QStringList calls() const {
        const QString text = QString::fromUtf8(readFile(callLog()));
        // trimmed() drops the last newline, so split gives no empty trailing entry. An absent or
        // empty log gives an empty list, not a list holding one empty string.
        return text.isEmpty() ? QStringList() : text.trimmed().split('\n');
    }

    // sync() must already report running when it returns. The wait allows up to 300 000 ms, and
    // value_or hands back an empty summary when none came, so the EXPECTs report the fault instead
    // of the test crashing.
    ExportSummary run(const QList<Song>& songs) {
        exporter_.sync(songs, root());
        EXPECT_TRUE(exporter_.isRunning());
        EXPECT_TRUE(waitUntil([&] { return !exporter_.isRunning(); }, 300'000));
        EXPECT_TRUE(exporter_.summary().has_value());
        return exporter_.summary().value_or(ExportSummary{});
    }

    // Paths are relative to root(): "one" becomes one.mp3 with an optional one.lrc beside it, and
    // the record's title is the name, with "Artist" as its artist.
    Song mp3(const QString& name, const std::optional<QByteArray>& lrc = std::nullopt) {
        makeMp3(root() + "/" + name + ".mp3");
        if (lrc) writeFile(root() + "/" + name + ".lrc", *lrc);
        return makeSong(name + ".mp3", name, "Artist");
    }

    // The PNG cover is made once and reused, so cover_ holds the bytes a converted file must
    // carry. The file's tags and the song record use different titles and artists, so a test can
    // tell which one reached the M4A. chopped(5) removes ".flac" to place the lyrics beside the
    // song.
    Song flac(const QString& relativePath, const std::optional<QByteArray>& lrc = std::nullopt) {
        if (cover_.isEmpty()) cover_ = makePng(home_.path());
        makeFlac(root() + "/" + relativePath, 0.5, 44100, 2, "Tag Title", "Tag Artist", "Tag Album", cover_);
        if (lrc) writeFile(root() + "/" + relativePath.chopped(5) + ".lrc", *lrc);
        return makeSong(relativePath, "Record Title", "Record Artist");
    }

    // Digests of every file of the library folder, to show the run wrote none of them.
    QMap<QString, QByteArray> libraryDigests() const {
        // Keyed by file name, so a file added to or removed from the library folder also makes two
        // maps differ.
        QMap<QString, QByteArray> digests;
        for (const QString& name : entriesOf(root()))
            digests[name] = QCryptographicHash::hash(readFile(root() + "/" + name), QCryptographicHash::Sha256);
        return digests;
    }

    TempHome home_;
    QString collectionDir_;  // in place of collection()
    QByteArray cover_;
    // Declared last, so it is built after, and destroyed before, the home_ and collectionDir_ that
    // its setup function reads.
    AppleMusicExporter exporter_;
};

}  // namespace

// An empty list neither starts a run nor emits isRunningChanged.
TEST_F(ExporterTest, ARunIsRefusedWhenEmptyOrWhileAnotherIsUnderWay) {
    QSignalSpy running(&exporter_, &AppleMusicExporter::isRunningChanged);
    exporter_.sync({}, root());
    EXPECT_FALSE(exporter_.isRunning());
    EXPECT_EQ(running.count(), 0);

    const QList<Song> first{mp3("one")};
    const QList<Song> second{mp3("two"), mp3("three")};
    exporter_.sync(first, root());
    // The second sync comes before the first can finish, so only one.mp3 reaches the program, and
    // two and three are never exported.
    exporter_.sync(second, root());  // same turn of the main loop: refused
    ASSERT_TRUE(waitUntil([&] { return !exporter_.isRunning(); }, 300'000));
    EXPECT_EQ(exporter_.summary()->succeeded, 1);
    EXPECT_EQ(calls(), QStringList{root() + "/one.mp3|"});
}

TEST_F(ExporterTest, SongsExportedBeforeAreSkippedWithoutLookingAtFiles) {
    QList<Song> songs;
    for (int i = 0; i < 4; ++i) {
        Song song = makeSong(QStringLiteral("absent %1.flac").arg(i));
        // A song with any sync time set is counted as skipped before its file is looked at, which
        // is why these absent files cause no failure.
        song.appleMusicSyncedAt = 100.0;
        songs << song;
    }
    QList<double> progress;
    // Only changed values are kept, so repeated signals collapse: four songs give 0, then one 0.25
    // step per song up to 1.0.
    QObject::connect(&exporter_, &AppleMusicExporter::progressChanged, [&] {
        if (progress.isEmpty() || progress.last() != exporter_.progress()) progress << exporter_.progress();
    });
    const ExportSummary summary = run(songs);
    EXPECT_EQ(summary.skipped, 4);
    EXPECT_EQ(summary.succeeded, 0);
    EXPECT_TRUE(summary.failures.isEmpty());
    EXPECT_EQ(progress, (QList<double>{0, 0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(exporter_.statusText(), "");
    // The staging folder is made even for a run that stages nothing.
    EXPECT_TRUE(QDir(staging()).exists());
    EXPECT_TRUE(entriesOf(staging()).isEmpty());
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(ExporterTest, AMissingFileFailsThatSongAndTheRunGoesOn) {
    const Song missing = makeSong("gone.mp3", "Gone", "Artist");
    const Song present = mp3("present");
    const ExportSummary summary = run({missing, present});
    ASSERT_EQ(summary.failures.size(), 1);
    // A failure's title is "artist - title" when the record has an artist. The missing song does
    // not stop present.mp3, whose id alone ends up in syncedIDs.
    EXPECT_EQ(summary.failures[0].title, "Artist - Gone");
    EXPECT_EQ(summary.failures[0].reason, localized("library.sync_error_file_missing"));
    EXPECT_EQ(summary.succeeded, 1);
    EXPECT_EQ(summary.syncedIDs, QSet<QUuid>{present.id});
}

TEST_F(ExporterTest, AMissingPermissionAtTheFirstSongEndsTheRun) {
    answer(Answer::deny);
    // The FLAC is converted before the program is called, so the refusal at the first song leaves
    // a staged M4A to remove. b and c never reach the program, and the whole run lists one
    // failure.
    const ExportSummary summary = run({flac("a.flac", "[00:00.10]words\n"), mp3("b", "[00:00.10]words\n"), mp3("c")});
    ASSERT_EQ(summary.failures.size(), 1);
    EXPECT_EQ(summary.failures[0].reason, localized("library.sync_error_not_authorized"));
    EXPECT_TRUE(summary.permissionDenied);
    EXPECT_EQ(summary.succeeded, 0);
    EXPECT_EQ(calls().size(), 1);
    EXPECT_TRUE(entriesOf(staging()).isEmpty());  // the refused song's M4A goes at once
}

TEST_F(ExporterTest, AFailedHandOverLeavesNothingStaged) {
    // Exit 1 is not the permission status, so each song fails on its own, with the program's
    // stderr as its reason, and the run goes on to the second song.
    writeScript(home_.path() + "/bridge", "echo 'disk full' >&2; exit 1");
    const ExportSummary summary = run({flac("a.flac"), mp3("b", "[00:00.10]words\n")});
    ASSERT_EQ(summary.failures.size(), 2);
    EXPECT_EQ(summary.failures[0].reason, "disk full");
    EXPECT_TRUE(summary.keptStagingFiles.isEmpty());
    EXPECT_TRUE(entriesOf(staging()).isEmpty());
}

TEST_F(ExporterTest, AProgramThatDiesSilentlyIsToldInTheUiLanguage) {
    // A crash without a word: the reason names the signal, in the language chosen when it was made.
    writeScript(home_.path() + "/bridge", "kill -KILL $$");
    const auto before = LanguageManager::shared().preferredLanguage();
    LanguageManager::shared().setPreferredLanguage(LanguageManager::AppLanguage::german);
    const ExportSummary summary = run({mp3("a")});
    const QString german = localized("library.sync_error_program_signal", 9);
    // Restored before the first ASSERT, so a failing check cannot leave German set for the tests
    // that follow.
    LanguageManager::shared().setPreferredLanguage(before);
    ASSERT_EQ(summary.failures.size(), 1);
    EXPECT_EQ(summary.failures[0].reason, german);
    // kill -KILL sends signal 9, the number the localized reason must carry.
    EXPECT_TRUE(german.contains("Signal 9")) << german.toStdString();
}

TEST_F(ExporterTest, AFlacSongIsConvertedWithItsTagsCoverAndLyrics) {
    // The collection refers to the staged file where it lies: it stays and is listed.
    answer(Answer::refer);
    // The lyrics mix padded lines with lines that are only spaces or a tab.
    const Song song = flac("Recordings/Artist - Title.flac",
                           "[00:01.00]  first line \n[00:02.00]   \n[00:03.00]\t\n[00:04.00]second\n");
    const auto before = libraryDigests();
    const ExportSummary summary = run({song});
    EXPECT_EQ(libraryDigests(), before);

    const QString staged = ExportFiles::stagingPath(song, "m4a", staging());
    // The M4A carries its lyrics inside, so the program gets an empty second argument.
    EXPECT_EQ(calls(), QStringList{staged + "|"});
    EXPECT_EQ(summary.succeeded, 1);
    // With the refer answer the staged M4A is the collection's file, so it is listed as kept and
    // is the only entry left in staging.
    EXPECT_EQ(summary.keptStagingFiles, QStringList{staged});
    EXPECT_EQ(entriesOf(staging()), QStringList{QFileInfo(staged).fileName()});

    const QJsonObject tags = readTagsWithMutagen(staged);
    EXPECT_EQ(tags["format"].toString(), "MP4");
    EXPECT_EQ(tags["title"].toString(), "Tag Title");
    EXPECT_EQ(tags["artist"].toString(), "Tag Artist");
    EXPECT_EQ(tags["album"].toString(), "Tag Album");
    EXPECT_EQ(tags["lyrics"].toString(), "first line\nsecond");  // the lyrics reader trims each line
    EXPECT_EQ(QByteArray::fromBase64(tags["cover"].toString().toLatin1()), cover_);
}

TEST_F(ExporterTest, TagsFallBackToTheSongRecordAndEmptyItemsAreLeftOut) {
    answer(Answer::refer);
    // With only a duration, makeFlac writes no tags, and the lyrics file holds only blank and
    // whitespace lines. So the title falls back to the record's display title and the artist to
    // the record, while album, lyrics and cover are left out.
    makeFlac(root() + "/untagged.flac", 0.3);
    writeFile(root() + "/untagged.lrc", "[00:01.00]   \n\n[00:02.00]\t\n");
    Song song = makeSong("untagged.flac", "", "Record Artist");
    const ExportSummary summary = run({song});
    ASSERT_EQ(summary.succeeded, 1);
    const QJsonObject tags = readTagsWithMutagen(ExportFiles::stagingPath(song, "m4a", staging()));
    EXPECT_EQ(tags["title"].toString(), "untagged");  // the display title: the file name
    EXPECT_EQ(tags["artist"].toString(), "Record Artist");
    EXPECT_FALSE(tags.contains("album"));
    EXPECT_FALSE(tags.contains("lyrics"));
    EXPECT_FALSE(tags.contains("cover"));
}

TEST_F(ExporterTest, ACopiedSongLeavesNothingStaged) {
    // Both songs have lyrics, but only the MP3 needs a staged text file: the FLAC's lyrics go
    // inside its M4A.
    const Song converted = flac("song.flac", "[00:01.00]la\n");
    const Song handed = mp3("other", "[00:01.00]words\n[00:02.00]more\n");
    const auto before = libraryDigests();
    const ExportSummary summary = run({converted, handed});
    EXPECT_EQ(libraryDigests(), before);
    EXPECT_EQ(summary.succeeded, 2);
    EXPECT_EQ(summary.syncedIDs, (QSet<QUuid>{converted.id, handed.id}));
    // With the copy answer the collection has its own copies, so the staged M4A and the text file
    // are removed after the hand-over.
    EXPECT_TRUE(summary.keptStagingFiles.isEmpty());
    EXPECT_TRUE(entriesOf(staging()).isEmpty());

    // The MP3 goes from its place in the library, its lyrics as plain text beside the staged files.
    const QString text = ExportFiles::stagingPath(handed, "txt", staging());
    EXPECT_EQ(calls(), (QStringList{ExportFiles::stagingPath(converted, "m4a", staging()) + "|",
                                    root() + "/other.mp3|" + text}));
    // The copy script puts the lyrics file into the collection under the staged text file's name,
    // with the time tags gone.
    EXPECT_EQ(readFile(collection() + "/" + QFileInfo(text).fileName()), "words\nmore");
}

TEST_F(ExporterTest, OtherSongsGoWithoutAStagedFileWhenTheyHaveNoReadableLyrics) {
    answer(Answer::refer);
    // These lyrics are not valid UTF-8, so the file counts as having no lyrics. Like the song with
    // no .lrc, the MP3 goes with an empty second argument.
    const Song invalid = mp3("latin1", QByteArray("[00:01.00]caf\xE9\n"));
    const Song none = mp3("plain");
    const Song referred = mp3("sung", "[00:01.00]la la\n");
    const ExportSummary summary = run({invalid, none, referred});
    EXPECT_EQ(summary.succeeded, 3);
    const QString text = ExportFiles::stagingPath(referred, "txt", staging());
    EXPECT_EQ(calls(), (QStringList{root() + "/latin1.mp3|", root() + "/plain.mp3|", root() + "/sung.mp3|" + text}));
    // Only the one text file that was handed over is kept, as the refer answer points the
    // collection at it.
    EXPECT_EQ(summary.keptStagingFiles, QStringList{text});
    EXPECT_EQ(entriesOf(staging()), QStringList{QFileInfo(text).fileName()});
}

TEST_F(ExporterTest, AFileThatCannotBeConvertedFailsThatSong) {
    // Bytes that are not FLAC make the conversion unavailable rather than failed. The record has
    // no artist, so the failure's title is the title alone.
    writeFile(root() + "/broken.flac", "not a flac file at all");
    const Song broken = makeSong("broken.flac", "Broken");
    const Song fine = mp3("fine");
    const ExportSummary summary = run({broken, fine});
    ASSERT_EQ(summary.failures.size(), 1);
    EXPECT_EQ(summary.failures[0].title, "Broken");
    EXPECT_EQ(summary.failures[0].reason, localized("library.sync_error_transcode_unavailable"));
    EXPECT_EQ(summary.succeeded, 1);
    EXPECT_TRUE(entriesOf(staging()).isEmpty());
}

TEST_F(ExporterTest, AConversionThatBreaksOffFailsInOurOwnWords) {
    // Nothing can be written where the M4A goes: FFmpeg's words go to the log, ours to the user.
    LogCapture log;
    const Song song = flac("a.flac");
    // Only the staging function is given. Nothing can be created under /proc, so the conversion
    // breaks off before any program is called.
    AppleMusicExporter exporter(AppleMusicExporter::Options{[] { return QStringLiteral("/proc/tundra-music-staging"); }, {}});
    exporter.sync({song}, root());
    ASSERT_TRUE(waitUntil([&] { return !exporter.isRunning(); }, 300'000));
    const ExportSummary summary = *exporter.summary();
    ASSERT_EQ(summary.failures.size(), 1);
    EXPECT_EQ(summary.failures[0].reason, localized("library.sync_error_transcode_failed"));
    // Exactly one log line must start with the fixed log text, followed by the song's path and
    // where the conversion broke.
    EXPECT_EQ(log.count(LogText::exportConvertFailed + "a.flac: write: "), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(ExporterTest, CancelDuringAConversionRemovesThePartialFile) {
    Song before = makeSong("earlier.mp3");
    // Exported before, so counted as skipped. The cancelled run counts no other song as skipped or
    // failed.
    before.appleMusicSyncedAt = 1.0;
    // 300 seconds of audio keep the conversion going long enough to see its .part file and cancel
    // part way through.
    makeFlac(root() + "/long.flac", 300);
    const Song song = makeSong("long.flac", "Long");
    const QString part = ExportFiles::stagingPath(song, "m4a", staging()) + ".part";

    exporter_.sync({before, song, mp3("after")}, root());
    // The .part file shows the conversion is under way. Cancel must then remove it, and after.mp3
    // never reaches the program.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(part); }, 300'000));
    exporter_.cancel();
    ASSERT_TRUE(waitUntil([&] { return !exporter_.isRunning(); }, 300'000));
    const ExportSummary summary = *exporter_.summary();
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_EQ(summary.succeeded, 0);
    EXPECT_TRUE(summary.failures.isEmpty());
    EXPECT_TRUE(entriesOf(staging()).isEmpty());
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(ExporterTest, CancelReachesAHangingCollectionProgram) {
    answer(Answer::hang);
    exporter_.sync({mp3("a"), mp3("b")}, root());
    // Once a call is logged, the program is running and hanging. Cancel must end both it and the
    // run, and b is never handed over.
    ASSERT_TRUE(waitUntil([&] { return calls().size() == 1; }, 300'000));
    exporter_.cancel();
    ASSERT_TRUE(waitUntil([&] { return !exporter_.isRunning(); }, 300'000));
    const ExportSummary summary = *exporter_.summary();
    EXPECT_TRUE(summary.cancelled);
    EXPECT_EQ(summary.succeeded, 0);
    EXPECT_TRUE(summary.failures.isEmpty());
    EXPECT_EQ(calls().size(), 1);
}

TEST_F(ExporterTest, ASecondRunOfTheSameSongReplacesItsStagedFile) {
    answer(Answer::refer);
    const Song song = flac("again.flac");
    run({song});
    exporter_.clearSummary();
    // The effect of clearSummary is waited for, not assumed at once, so the summary of the second
    // run is its own.
    ASSERT_TRUE(waitUntil([&] { return !exporter_.summary(); }));
    const ExportSummary summary = run({song});
    EXPECT_EQ(summary.succeeded, 1);
    // The second run writes the same staged name, so one file remains, not two.
    EXPECT_EQ(entriesOf(staging()), QStringList{QFileInfo(ExportFiles::stagingPath(song, "m4a", staging())).fileName()});
}

TEST(StagingPath, IsTheFileNameWithTheIdentifiersFirstDigitsInUpperCase) {
    Song song;
    song.id = QUuid::fromString(QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
    struct Case {
        QString relativePath;
        QString ext;
        QString name;
    };
    const Case cases[] = {
        {"Recordings/Artist - Title.flac", "m4a", "Artist - Title-1B4E28BA.m4a"},
        {"a.b.flac", "m4a", "a.b-1B4E28BA.m4a"},
        {"no extension", "txt", "no extension-1B4E28BA.txt"},
    };
    // Only the last path component is used, and only its last extension is dropped: "a.b.flac"
    // keeps "a.b", and a name without a dot stays whole. A hyphen and the id's first eight hex
    // digits in upper case follow, then the new extension.
    for (const Case& c : cases) {
        song.relativePath = c.relativePath;
        EXPECT_EQ(ExportFiles::stagingPath(song, c.ext, "/stage"), "/stage/" + c.name);
    }
}

// What a run that a kill ended leaves behind goes at the next start: a partial conversion in the staging
// folder and a hidden partial copy in the collection folder. A staged file the collection refers to,
// the collection's songs and a copy that a running program holds stay.
TEST_F(ExporterTest, WhatAKilledRunLeftIsClearedAtStart) {
    writeFile(staging() + "/Song-1B4E28BA.m4a.part", "partial conversion");
    writeFile(staging() + "/Kept-2C5F39CB.m4a", "referred to");
    writeFile(collection() + "/.tundra-music-a1b2c3.m4a", "partial copy");
    writeFile(collection() + "/.tundra-music-d4e5f6.m4a", "copy under way");
    writeFile(collection() + "/Song.m4a", "copied");
    // The test takes an exclusive flock on the second hidden copy. O_CLOEXEC keeps the descriptor
    // out of child processes, and the lock lasts until the close at the end.
    const int held = ::open(QFile::encodeName(collection() + "/.tundra-music-d4e5f6.m4a").constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);  // as the running program holds its copy

    bool done = false;
    // clearLeftovers reports through its callback, so the test waits on the flag before looking at
    // the files.
    exporter_.clearLeftovers([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(QFile::exists(staging() + "/Song-1B4E28BA.m4a.part"));
    EXPECT_TRUE(QFile::exists(staging() + "/Kept-2C5F39CB.m4a"));
    EXPECT_FALSE(QFile::exists(collection() + "/.tundra-music-a1b2c3.m4a"));
    EXPECT_TRUE(QFile::exists(collection() + "/.tundra-music-d4e5f6.m4a"));
    EXPECT_TRUE(QFile::exists(collection() + "/Song.m4a"));
    ::close(held);
}

// A collection folder that cannot be made ends the run before any song goes to the program, and says why
// in the user's words; songs exported before are skipped as ever.
TEST_F(ExporterTest, ACollectionFolderThatCannotBeMadeEndsTheRunWithItsReason) {
    collectionDir_ = "/proc/tundra-music-test/Collection";  // nothing can be made under /proc: ENOENT
    Song before = mp3("before");
    before.appleMusicSyncedAt = 100.0;
    const Song first = flac("a.flac");
    // before is skipped from its record as usual. The folder check then fails before a.flac is
    // converted, and the run ends there, so b gets no failure of its own.
    const ExportSummary summary = run({before, first, mp3("b")});
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_EQ(summary.succeeded, 0);
    ASSERT_TRUE(summary.folderProblem);
    // ENOENT maps to the missing cause, which the expected text below builds by hand.
    EXPECT_EQ(*summary.folderProblem, CollectionFolderCheck::problemFor(collectionDir_, ENOENT));
    EXPECT_EQ(summary.folderProblem->text(),
              localized("library.collection_folder_error", collectionDir_, localized("library.collection_folder_cause.missing")));
    ASSERT_EQ(summary.failures.size(), 1);
    EXPECT_EQ(summary.failures[0].title, first.displayName());
    EXPECT_EQ(summary.failures[0].reason, summary.folderProblem->text());
    EXPECT_EQ(summary.collectionFolder, collectionDir_);
    EXPECT_TRUE(calls().isEmpty()) << "the program never ran";
    EXPECT_TRUE(entriesOf(staging()).isEmpty()) << "nothing was converted";
}

// When the program fails because of the folder, the reason is the folder's, not the program's English.
TEST_F(ExporterTest, AProgramThatFailsOnTheFolderGivesTheFoldersReason) {
    const QByteArray folder = collection().toUtf8();
    // The script puts a plain file where the collection folder was before it fails, so the folder
    // now gives EEXIST. That problem, not the program's English, becomes the reason, and the
    // single failure shows the run stopped at the first song.
    writeScript(home_.path() + "/bridge", "rm -rf '" + folder + "'; touch '" + folder + "'\n"
                                          "echo 'cannot create the music collection folder: File exists' >&2; exit 1");
    const ExportSummary summary = run({mp3("one"), mp3("two")});
    ASSERT_TRUE(summary.folderProblem);
    EXPECT_EQ(*summary.folderProblem, CollectionFolderCheck::problemFor(collection(), EEXIST));
    ASSERT_EQ(summary.failures.size(), 1);
    EXPECT_EQ(summary.failures[0].reason, summary.folderProblem->text());

    // A failure the folder is not the cause of keeps the program's message.
    QFile::remove(collection());
    writeScript(home_.path() + "/bridge", "echo 'something else broke' >&2; exit 1");
    const ExportSummary other = run({mp3("three")});
    EXPECT_FALSE(other.folderProblem);
    ASSERT_EQ(other.failures.size(), 1);
    EXPECT_EQ(other.failures[0].reason, "something else broke");
}

// The check refuses what cannot take copies, each with its reason, and makes what is missing.
TEST(CollectionFolderCheckTest, NamesTheReasonAndMakesWhatIsMissing) {
    TempHome home;
    const QString made = home.path() + "/a/b/Collection";
    // An empty result means no problem: the missing parents and the folder itself are made, and
    // the check's probe file is removed.
    EXPECT_FALSE(CollectionFolderCheck::problem(made));
    EXPECT_TRUE(QFileInfo(made).isDir());
    EXPECT_TRUE(entriesOf(made).isEmpty()) << "the probe is gone";
    writeFile(home.path() + "/file", "x");
    struct Case {
        QString folder;
        const char* cause;
    };
    // A path under /proc and a relative path both count as missing. A plain file, or a path
    // beneath one, is not a folder. The library's own folders are reserved.
    const Case cases[] = {
        {"/proc/tundra-music-test", "missing"},
        {home.path() + "/file", "not_folder"},
        {home.path() + "/file/inside", "not_folder"},
        {AppPaths::libraryRoot() + "/Collection", "reserved"},
        {AppPaths::appleMusicStagingDir(), "reserved"},
        {"relative/folder", "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const auto problem = CollectionFolderCheck::problem(c.folder);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->text(), localized("library.collection_folder_error", c.folder,
                                             localized(QStringLiteral("library.collection_folder_cause.") + c.cause)));
    }
}
