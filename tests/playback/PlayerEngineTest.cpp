#include "playback/engine/PlayerEngine.h"

#include "core/AppPaths.h"
#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "library/MusicLibrary.h"
#include "support/FakeAudioFilePlayer.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

Song makeSong(const QString& name) {
    Song song;
    song.id = QUuid::createUuid();
    song.relativePath = name + QStringLiteral(".flac");
    song.title = name;
    song.artist = QStringLiteral("Artist");
    return song;
}

class PlayerEngineTest : public ::testing::Test {
protected:
    PlayerEngineTest() {
        for (const char* name : {"A", "B", "C", "D"}) {
            songs.push_back(makeSong(QString::fromLatin1(name)));
            writeFile(pathOf(songs.back()), "audio");
        }
    }

    QString pathOf(const Song& song) const { return QDir(root.path()).filePath(song.relativePath); }
    const Song& song(qsizetype i) const { return songs[i]; }

    // The song the player has loaded, by title ("" when none).
    QString current() const { return player.currentSong() ? player.currentSong()->title : QString(); }

    // What the file player does at the end of a song: it stops, rewinds, and reports on its own thread.
    void endOf(FakePlayerState& state) {
        state.playing = false;
        state.time = 0;
        state.onFinish();
        QCoreApplication::processEvents();
        settle();
    }

    // Waits until the song asked for is in or failed: its lyrics and cover are read on a worker.
    void settle() {
        ASSERT_TRUE(waitUntil([&] { return !player.isLoading(); }));
        QCoreApplication::processEvents();
    }
    void endOfCurrent() { endOf(opener.last()); }

    bool timerRunning() const { return player.findChild<QTimer*>()->isActive(); }

    TempHome home;
    QTemporaryDir root;
    MusicLibrary library{root.path()};
    FakeOpener opener;
    PlayerEngine player{library, opener.player()};
    QList<Song> songs;
};

}  // namespace

TEST_F(PlayerEngineTest, StartsEmptyWithRepeatAllNoShuffleAndVolumeEightTenths) {
    EXPECT_FALSE(player.currentSong());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.currentTime(), 0);
    EXPECT_EQ(player.duration(), 0);
    EXPECT_FALSE(player.lyrics());
    EXPECT_FALSE(player.artworkData());
    EXPECT_EQ(player.repeatMode(), PlayerEngine::RepeatMode::all);
    EXPECT_FALSE(player.shuffle());
    EXPECT_DOUBLE_EQ(player.volume(), 0.8);
    EXPECT_FALSE(player.lastError());
    EXPECT_TRUE(player.queue().isEmpty());
    EXPECT_FALSE(player.isTemporaryQueue());
    EXPECT_EQ(player.progress(), 0);
    EXPECT_FALSE(timerRunning());
}

TEST_F(PlayerEngineTest, PlayLoadsTheSongAndPublishesItsState) {
    QSignalSpy songChanged(&player, &PlayerEngine::currentSongChanged);
    player.play(song(1), songs);
    settle();
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.last().path, pathOf(song(1)));
    EXPECT_TRUE(opener.last().playing);
    EXPECT_FLOAT_EQ(opener.last().volume, 0.8f);
    EXPECT_EQ(current(), "B");
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.duration(), 180);
    EXPECT_TRUE(timerRunning());
    EXPECT_EQ(songChanged.count(), 1);
    EXPECT_EQ(player.queue(), songs);
    EXPECT_TRUE(player.isCurrent(song(1)));
    EXPECT_FALSE(player.isCurrent(song(0)));
    EXPECT_EQ(player.currentSong(), song(1));

    player.next();
    settle();
    EXPECT_EQ(current(), "C");
    EXPECT_TRUE(opener.opened[0]->released);
}

TEST_F(PlayerEngineTest, ASongOutsideTheListPlaysAndNextGoesToTheListsSecondSong) {
    const Song outside = makeSong(QStringLiteral("Outside"));
    writeFile(pathOf(outside), "audio");
    player.play(outside, songs);
    settle();
    EXPECT_EQ(current(), "Outside");
    player.next();
    settle();
    EXPECT_EQ(current(), "B");

    player.play(outside, {});  // an empty list: the song plays, the queue stays empty
    settle();
    EXPECT_EQ(current(), "Outside");
    EXPECT_TRUE(player.queue().isEmpty());
}

TEST_F(PlayerEngineTest, PreviousRestartsAfterThreeSecondsElseGoesBack) {
    using Mode = PlayerEngine::RepeatMode;
    struct Case {
        qsizetype start;
        double time;
        Mode mode;
        QString expected;  // the song playing afterwards
        bool reloaded;     // a new player was opened
    };
    const Case cases[] = {
        {2, 3.5, Mode::all, "C", false},  // restart
        {2, 3.01, Mode::off, "C", false},
        {2, 3.0, Mode::all, "B", true},   // strictly above 3 s restarts
        {2, 2.9, Mode::all, "B", true},
        {0, 1.0, Mode::all, "D", true},   // wraps to the last song
        {0, 1.0, Mode::off, "A", true},   // stays at the first, loaded again
        {0, 1.0, Mode::one, "A", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " at " << c.time << " mode " << int(c.mode));
        player.setRepeatMode(c.mode);
        player.play(song(c.start), songs);
        settle();
        const std::size_t opened = opener.opened.size();
        opener.last().time = c.time;
        player.previous();
        settle();
        EXPECT_EQ(current(), c.expected);
        EXPECT_EQ(opener.opened.size() > opened, c.reloaded);
        EXPECT_TRUE(player.isPlaying());
        if (!c.reloaded) {
            EXPECT_EQ(opener.last().time, 0);
            EXPECT_EQ(player.currentTime(), 0);
        }
    }
}

TEST_F(PlayerEngineTest, PreviousRestartKeepsAPausedSongPaused) {
    player.play(song(1), songs);
    settle();
    player.togglePlayPause();
    settle();
    opener.last().time = 10;
    player.previous();
    settle();
    EXPECT_EQ(opener.last().time, 0);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(opener.last().playing);
}

TEST_F(PlayerEngineTest, PreviousAndNextBeforeAnythingWasLoaded) {
    player.setQueue(songs);
    player.previous();
    settle();
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_FALSE(player.currentSong());
    // Next goes to the position after "none": the first song.
    player.next();
    settle();
    EXPECT_EQ(current(), "A");
}

TEST_F(PlayerEngineTest, TheEndOfASongFollowsTheRepeatMode) {
    using Mode = PlayerEngine::RepeatMode;
    struct Case {
        Mode mode;
        qsizetype start;
        bool automatic;
        QString expected;  // "" when playback ends
    };
    const Case cases[] = {
        {Mode::all, 1, true, "C"},  {Mode::off, 1, true, "C"},  {Mode::one, 1, true, "B"},
        {Mode::one, 1, false, "C"},  // a manual next with repeat one moves on
        {Mode::all, 3, true, "A"},  {Mode::off, 3, true, ""},   {Mode::one, 3, false, "A"},
        {Mode::off, 3, false, "A"},  // a manual next at the end always wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " from " << c.start << (c.automatic ? " auto" : " next"));
        player.setRepeatMode(c.mode);
        player.play(song(c.start), songs);
        settle();
        FakePlayerState& playing = opener.last();
        playing.time = 100;
        if (c.automatic)
            endOf(playing);
        else
            player.next();
        settle();
        if (c.expected.isEmpty()) {
            EXPECT_EQ(current(), player.queue()[c.start].title);  // the ended song stays shown
            EXPECT_FALSE(player.isPlaying());
            EXPECT_FALSE(timerRunning());
            EXPECT_EQ(player.currentTime(), 0);
            EXPECT_FALSE(playing.released);
        } else {
            EXPECT_EQ(current(), c.expected);
            EXPECT_TRUE(player.isPlaying());
            EXPECT_TRUE(timerRunning());
            EXPECT_TRUE(opener.last().playing);
        }
    }
}

TEST_F(PlayerEngineTest, RepeatOneRestartsTheSamePlayerFromTheStart) {
    player.setRepeatMode(PlayerEngine::RepeatMode::one);
    player.play(song(0), songs);
    settle();
    FakePlayerState& playing = opener.last();
    endOf(playing);
    EXPECT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(playing.plays, 2);
    EXPECT_TRUE(playing.playing);
    EXPECT_EQ(playing.time, 0);
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(PlayerEngineTest, AfterTheEndOfTheListPlayPauseStartsTheSameSongAgainFromItsStart) {
    player.setRepeatMode(PlayerEngine::RepeatMode::off);
    player.play(song(3), songs);
    settle();
    FakePlayerState& playing = opener.last();
    endOf(playing);
    ASSERT_FALSE(player.isPlaying());
    player.togglePlayPause();
    settle();
    EXPECT_EQ(opener.opened.size(), 1u);
    EXPECT_TRUE(playing.playing);
    EXPECT_EQ(playing.time, 0);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(timerRunning());
    EXPECT_EQ(current(), "D");
}

TEST_F(PlayerEngineTest, ShuffleWithOneSong) {
    const QList<Song> one{song(0)};
    player.setShuffle(true);
    for (const auto mode : {PlayerEngine::RepeatMode::off, PlayerEngine::RepeatMode::all}) {
        SCOPED_TRACE(int(mode));
        player.setRepeatMode(mode);
        player.play(song(0), one);
        settle();
        std::size_t opened = opener.opened.size();
        player.next();  // replays it from the start, loaded again
        settle();
        EXPECT_EQ(opener.opened.size(), opened + 1);
        EXPECT_EQ(current(), "A");
        opened = opener.opened.size();
        endOfCurrent();
        if (mode == PlayerEngine::RepeatMode::off) {
            EXPECT_FALSE(player.isPlaying());
            EXPECT_EQ(opener.opened.size(), opened);
        } else {
            EXPECT_TRUE(player.isPlaying());
            EXPECT_EQ(opener.opened.size(), opened + 1);
        }
    }
}

TEST_F(PlayerEngineTest, ShuffleWithRepeatOffPlaysOnForeverAndNeverRepeatsTheSongThatEnded) {
    player.setShuffle(true);
    player.setRepeatMode(PlayerEngine::RepeatMode::off);
    const QList<Song> three{song(0), song(1), song(2)};
    player.play(song(0), three);
    settle();
    QSet<QString> heard{current()};
    for (int i = 0; i < 200; ++i) {
        const QString before = current();
        endOfCurrent();
        ASSERT_TRUE(player.isPlaying());
        ASSERT_NE(current(), before);
        heard.insert(current());
    }
    EXPECT_EQ(heard.size(), 3);
    // Previous with shuffle picks another song at random too.
    const QString before = current();
    player.previous();
    settle();
    EXPECT_NE(current(), before);
}

TEST_F(PlayerEngineTest, RemovingFromATemporaryQueueKeepsThePositionOnTheSameSong) {
    player.playTemporary(song(1), {song(0), song(1), song(2)});
    settle();
    EXPECT_TRUE(player.isTemporaryQueue());
    player.removeFromQueue(song(0));  // before the current song: the position follows it
    EXPECT_EQ(player.queue(), (QList<Song>{song(1), song(2)}));
    EXPECT_EQ(current(), "B");
    EXPECT_TRUE(opener.last().playing);
    player.removeFromQueue(song(1));  // the current song: it plays on
    EXPECT_TRUE(opener.last().playing);
    player.removeFromQueue(song(3));  // not in the queue
    EXPECT_EQ(player.queue().size(), 1);
    player.next();
    settle();
    EXPECT_EQ(current(), "C");
}

TEST_F(PlayerEngineTest, RemovingIsOnlyForATemporaryQueue) {
    player.play(song(1), songs);
    settle();
    QSignalSpy queueChanged(&player, &PlayerEngine::queueChanged);
    player.removeFromQueue(song(0));
    EXPECT_EQ(player.queue(), songs);
    EXPECT_EQ(queueChanged.count(), 0);
}

// The playing song removed until the temporary queue is empty: its end stops playback cleanly.
TEST_F(PlayerEngineTest, TheEndOfASongWhoseTemporaryQueueWasEmptiedStopsCleanly) {
    player.playTemporary(song(0), {song(0), song(1)});
    settle();
    player.removeFromQueue(song(1));
    player.removeFromQueue(song(0));
    EXPECT_TRUE(player.queue().isEmpty());
    EXPECT_FALSE(player.isTemporaryQueue());
    EXPECT_TRUE(player.isPlaying());
    endOfCurrent();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(timerRunning());
    EXPECT_EQ(player.currentTime(), 0);
    EXPECT_EQ(current(), "A");
    player.next();  // nothing to go to
    settle();
    EXPECT_FALSE(player.isPlaying());
    player.togglePlayPause();  // the song is still there to play
    settle();
    EXPECT_TRUE(player.isPlaying());
}

// The end of a song queued for the main thread while the user picks another song is not taken for
// the end of the new song.
TEST_F(PlayerEngineTest, AnEndReportedByAReplacedPlayerIsIgnored) {
    player.play(song(0), songs);
    settle();
    FakePlayerState& first = opener.last();
    first.onFinish();  // queued, not yet handled
    first.onDecodeError(PlaybackFailure{PlaybackFailure::Cause::damaged, QStringLiteral("broken")});
    player.play(song(2), songs);
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(current(), "C");
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(opener.opened.size(), 2u);
    EXPECT_FALSE(player.lastError());

    // A stopped engine ignores the end of the player it released.
    FakePlayerState& second = opener.last();
    second.onFinish();
    player.stop();
    QCoreApplication::processEvents();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(opener.opened.size(), 2u);
}

// A song that breaks while it plays stops where it broke and says why in the user's words, the decoder's
// in the log; playback moves on as at the end of the song, and the next song that plays takes the
// message away. Where playback goes no further, the song stays paused at the place it broke.
TEST_F(PlayerEngineTest, ASongThatBreaksWhilePlayingStopsThereAndPlaybackMovesOn) {
    using Mode = PlayerEngine::RepeatMode;
    const PlaybackFailure damaged{PlaybackFailure::Cause::damaged, QStringLiteral("Invalid data found when processing input")};
    const QString error = localized(QStringLiteral("error.decode"), localized(QStringLiteral("error.cause.damaged")));
    struct Case {
        Mode mode;
        qsizetype start;
        QString expected;  // the song that plays next; "" when the broken one stays
    };
    const Case cases[] = {
        {Mode::all, 1, "C"}, {Mode::all, 3, "A"}, {Mode::off, 1, "C"},
        {Mode::off, 3, ""},  // the end of the list
        {Mode::one, 1, ""},  // repeat one would play the broken song for ever
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " from " << c.start);
        LogCapture log;
        player.setRepeatMode(c.mode);
        player.play(song(c.start), songs);
        settle();
        FakePlayerState& playing = opener.last();
        playing.breakAt(42, damaged);
        QCoreApplication::processEvents();
        settle();
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("ERR  ") + error + QStringLiteral(" (Invalid data found when processing input)")});
        if (c.expected.isEmpty()) {
            EXPECT_EQ(current(), player.queue()[c.start].title);
            EXPECT_FALSE(player.isPlaying());
            EXPECT_FALSE(timerRunning());
            EXPECT_EQ(player.currentTime(), 42) << "the place where it broke";
            EXPECT_EQ(player.lastError(), error);
            // Play tries again from there.
            player.togglePlayPause();
            EXPECT_TRUE(playing.playing);
            EXPECT_EQ(playing.time, 42);
            EXPECT_TRUE(player.isPlaying());
        } else {
            EXPECT_EQ(current(), c.expected);
            EXPECT_TRUE(player.isPlaying());
            EXPECT_TRUE(timerRunning());
            EXPECT_FALSE(player.lastError()) << "the next song plays";
        }
    }

    // Without a reason the cause is unknown.
    player.setRepeatMode(Mode::one);
    player.play(song(0), songs);
    settle();
    opener.last().breakAt(3, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(player.lastError(), localized(QStringLiteral("error.decode"), localized(QStringLiteral("error.unknown"))));
}

// The end of a song moves on past songs that cannot be played, a missing file and one that does not
// open; the song that then plays takes the message away.
TEST_F(PlayerEngineTest, TheEndOfASongMovesOnPastSongsThatCannotBePlayed) {
    QFile::remove(pathOf(song(1)));
    opener.failures.insert(pathOf(song(2)), PlaybackFailure{PlaybackFailure::Cause::damaged, QStringLiteral("bad")});
    player.play(song(0), songs);
    settle();
    endOfCurrent();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return current() == "D" && !player.isLoading();
    }));
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(opener.last().playing);
    EXPECT_FALSE(player.lastError());
    EXPECT_EQ(opener.opened.size(), 2u);  // A and D: B and C never opened
}

// A queue of songs that all fail goes round once and stops there, saying why the last one failed.
TEST_F(PlayerEngineTest, AQueueOfFailingSongsStopsAfterOneRound) {
    const PlaybackFailure damaged{PlaybackFailure::Cause::damaged, QStringLiteral("bad")};
    opener.failures.insert(pathOf(song(1)), damaged);  // B does not open; the others break at 5 s
    player.setRepeatMode(PlayerEngine::RepeatMode::all);
    player.play(song(0), songs);
    settle();
    for (int round = 0; round < 10 && player.isPlaying(); ++round) {
        opener.last().breakAt(5, damaged);
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            return !player.isLoading();
        }));
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(timerRunning());
    // A, C and D broke and B failed: four failures, one round.
    ASSERT_EQ(opener.opened.size(), 3u);
    EXPECT_EQ(current(), "D");
    EXPECT_EQ(player.currentTime(), 5);
    EXPECT_EQ(player.lastError(), localized(QStringLiteral("error.decode"), localized(QStringLiteral("error.cause.damaged"))));

    // The user's play starts a new round.
    player.togglePlayPause();
    EXPECT_TRUE(player.isPlaying());
    opener.last().breakAt(5, damaged);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return current() == "A" && !player.isLoading();
    }));
    EXPECT_EQ(opener.opened.size(), 4u);
}

// The error is kept as a text of the tables: after a language switch it reads in the new language.
TEST_F(PlayerEngineTest, TheErrorFollowsALanguageSwitch) {
    auto& languages = LanguageManager::shared();
    languages.setPreferredLanguage(LanguageManager::AppLanguage::english);
    opener.failures.insert(pathOf(song(1)), PlaybackFailure{PlaybackFailure::Cause::noAccess, QStringLiteral("Permission denied")});
    player.play(song(1), songs);
    settle();
    const QString english = localized(QStringLiteral("error.cannot_play"), song(1).displayName(),
                                      localized(QStringLiteral("error.cause.no_access")));
    EXPECT_EQ(player.lastError(), english);
    QSignalSpy changed(&player, &PlayerEngine::lastErrorChanged);
    languages.setPreferredLanguage(LanguageManager::AppLanguage::german);
    EXPECT_EQ(changed.size(), 1);
    const QString german = localized(QStringLiteral("error.cannot_play"), song(1).displayName(),
                                     localized(QStringLiteral("error.cause.no_access")));
    EXPECT_NE(german, english);
    EXPECT_EQ(player.lastError(), german);
    languages.setPreferredLanguage(LanguageManager::AppLanguage::english);
}

TEST_F(PlayerEngineTest, AMissingFileOrOneThatCannotBeOpenedLeavesThePlayingSongAlone) {
    LogCapture log;
    player.play(song(0), songs);
    settle();
    player.seekToTime(42);
    FakePlayerState& playing = opener.last();

    QFile::remove(pathOf(song(1)));
    player.next();
    settle();
    EXPECT_EQ(player.lastError(), localized(QStringLiteral("error.file_not_found"), song(1).relativePath));
    EXPECT_EQ(current(), "A");
    EXPECT_TRUE(playing.playing);
    EXPECT_FALSE(playing.released);
    EXPECT_TRUE(timerRunning());
    EXPECT_EQ(player.currentTime(), 42);
    EXPECT_TRUE(log.lines().isEmpty());

    // The position already points at the failed song: next goes on after it.
    opener.failures.insert(pathOf(song(2)), PlaybackFailure{PlaybackFailure::Cause::damaged,
                                                            QStringLiteral("Invalid data found when processing input")});
    player.next();
    settle();
    // The user is told the cause in their words; the decoder's go to the log.
    const QString cannotPlay = localized(QStringLiteral("error.cannot_play"), song(2).displayName(),
                                         localized(QStringLiteral("error.cause.damaged")));
    EXPECT_EQ(player.lastError(), cannotPlay);
    EXPECT_EQ(current(), "A");
    EXPECT_TRUE(playing.playing);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("ERR  ") + cannotPlay +
                                       QStringLiteral(" (Invalid data found when processing input)")});

    player.next();
    settle();
    EXPECT_EQ(current(), "D");
    EXPECT_FALSE(player.lastError());
    EXPECT_TRUE(playing.released);
}

// Songs asked for in quick succession: only the last one is heard and shown. A song that is still
// opening when the next is asked for is dropped by the file player; one whose ready or failed report was
// already on its way is not shown.
TEST_F(PlayerEngineTest, OnlyTheNewestOfQuickSongChangesIsHeardAndShown) {
    player.play(song(0), songs);
    settle();
    QStringList shown;
    QObject::connect(&player, &PlayerEngine::currentSongChanged, [&] { shown << current(); });
    opener.deferAnswers = true;

    // B is still opening when C is asked for: it never reaches the file player's output.
    player.next();
    ASSERT_TRUE(waitUntil([&] { return opener.pending.size() == 1; }));
    player.next();
    opener.answerPending();  // whatever is still held for B
    ASSERT_TRUE(waitUntil([&] { return opener.pending.size() == 1; }));
    opener.answerPending();
    settle();
    EXPECT_EQ(current(), "C");
    EXPECT_EQ(shown, QStringList{QStringLiteral("C")});
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(opener.opened[1]->path, pathOf(song(2)));

    // D is ready, A fails, each just before the next song is asked for: neither is shown.
    opener.failures.insert(pathOf(song(0)), PlaybackFailure{PlaybackFailure::Cause::damaged, QStringLiteral("bad")});
    for (int step = 0; step < 2; ++step) {
        player.next();
        ASSERT_TRUE(waitUntil([&] { return opener.pending.size() == 1; }));
        opener.answerPending();  // the report is posted; the engine sees it after the next request
    }
    player.next();  // B
    ASSERT_TRUE(waitUntil([&] { return opener.pending.size() == 1; }));
    opener.answerPending();
    settle();
    EXPECT_EQ(current(), "B");
    EXPECT_EQ(shown, (QStringList{QStringLiteral("C"), QStringLiteral("B")}));
    EXPECT_FALSE(player.lastError());
    EXPECT_TRUE(opener.last().playing);
    EXPECT_EQ(opener.last().path, pathOf(song(1)));
}

TEST_F(PlayerEngineTest, ALoadPublishesTheSongsLyricsAndCover) {
    Song withBoth = song(0);
    withBoth.artworkFile = QStringLiteral("cover.jpg");
    writeFile(QDir(root.path()).filePath(QStringLiteral("A.lrc")), "[00:01.00]First\n[00:02.50]Second\n");
    writeFile(QDir(AppPaths::artworkDir()).filePath(QStringLiteral("cover.jpg")), "jpeg bytes");
    Song missingCover = song(1);
    missingCover.artworkFile = QStringLiteral("gone.jpg");

    player.play(withBoth, {withBoth, missingCover});
    settle();
    ASSERT_TRUE(player.lyrics());
    ASSERT_EQ(player.lyrics()->lines.size(), 2);
    EXPECT_EQ(player.lyrics()->lines[1].text, "Second");
    EXPECT_EQ(player.artworkData(), QByteArray("jpeg bytes"));

    player.next();
    settle();
    EXPECT_FALSE(player.lyrics());
    EXPECT_FALSE(player.artworkData());
}

TEST_F(PlayerEngineTest, PlayPausesAndResumes) {
    player.togglePlayPause();  // nothing loaded: nothing happens
    settle();
    EXPECT_TRUE(opener.opened.empty());

    player.play(song(0), songs);
    settle();
    player.togglePlayPause();
    settle();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(opener.last().playing);
    EXPECT_FALSE(timerRunning());
    player.togglePlayPause();
    settle();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(timerRunning());
    EXPECT_EQ(opener.opened.size(), 1u);
}

TEST_F(PlayerEngineTest, StopReleasesThePlayerAndPlayPauseLoadsTheSongAgain) {
    player.play(song(1), songs);
    settle();
    opener.last().time = 30;
    player.seekToTime(30);
    player.stop();
    EXPECT_TRUE(opener.last().released);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.currentTime(), 0);
    EXPECT_EQ(player.duration(), 0);
    EXPECT_FALSE(timerRunning());
    EXPECT_EQ(current(), "B");
    EXPECT_EQ(player.queue(), songs);

    player.previous();  // no player: nothing
    settle();
    player.seekToTime(5);
    EXPECT_EQ(opener.opened.size(), 1u);

    player.togglePlayPause();
    settle();
    EXPECT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(current(), "B");
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(PlayerEngineTest, TheTimerPublishesThePositionWhilePlaying) {
    player.play(song(0), songs);
    settle();
    QSignalSpy timeChanged(&player, &PlayerEngine::currentTimeChanged);
    opener.last().time = 12.5;
    EXPECT_EQ(player.liveCurrentTime(), 12.5);  // at once, between the ticks
    EXPECT_TRUE(waitUntil([&] { return timeChanged.count() > 0; }));
    EXPECT_EQ(player.currentTime(), 12.5);
    EXPECT_NEAR(player.progress(), 12.5 / 180, 1e-12);
}

TEST_F(PlayerEngineTest, SeekingClampsToTheSong) {
    player.seekToProgress(0.5);  // no player: nothing
    EXPECT_TRUE(opener.opened.empty());

    player.play(song(0), songs);
    settle();
    struct Case {
        bool byProgress;
        double value;
        double expected;
    };
    const Case cases[] = {
        {true, 0.25, 45},  {true, 1.5, 180}, {true, -1, 0}, {true, std::nan(""), 0},
        {false, 61.5, 61.5}, {false, -3, 0}, {false, 1000, 180}, {false, std::nan(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.byProgress ? "progress " : "time ") << c.value);
        if (c.byProgress)
            player.seekToProgress(c.value);
        else
            player.seekToTime(c.value);
        EXPECT_EQ(opener.last().time, c.expected);
        EXPECT_EQ(player.currentTime(), c.expected);
    }
}

TEST_F(PlayerEngineTest, ProgressIsTheClampedFractionOfTheDuration) {
    EXPECT_EQ(player.progress(), 0);  // zero duration
    player.play(song(0), songs);
    settle();
    struct Case {
        double time;
        double expected;
    };
    for (const Case c : {Case{0, 0}, Case{90, 0.5}, Case{180, 1}, Case{400, 1}}) {
        opener.last().time = c.time;
        player.seekToTime(c.time);  // publishes the time
        EXPECT_DOUBLE_EQ(player.progress(), c.expected) << c.time;
    }
}

TEST_F(PlayerEngineTest, VolumeReachesThePlayingAndEveryLaterPlayer) {
    player.play(song(0), songs);
    settle();
    player.setVolume(0.3);
    EXPECT_FLOAT_EQ(opener.last().volume, 0.3f);
    player.next();
    settle();
    EXPECT_FLOAT_EQ(opener.last().volume, 0.3f);
    EXPECT_DOUBLE_EQ(player.volume(), 0.3);
}

TEST_F(PlayerEngineTest, RepeatModesCycleOffAllOne) {
    using Mode = PlayerEngine::RepeatMode;
    const Mode expected[] = {Mode::one, Mode::off, Mode::all, Mode::one};
    for (Mode mode : expected) {
        player.cycleRepeatMode();
        EXPECT_EQ(player.repeatMode(), mode);
    }
    EXPECT_EQ(PlayerEngine::rawValue(Mode::off), "off");
    EXPECT_EQ(PlayerEngine::rawValue(Mode::all), "all");
    EXPECT_EQ(PlayerEngine::rawValue(Mode::one), "one");
    EXPECT_EQ(PlayerEngine::label(Mode::one), localized(QStringLiteral("player.repeat.one")));
    EXPECT_NE(PlayerEngine::label(Mode::one), "player.repeat.one");  // the text exists
}
