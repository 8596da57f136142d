/*
 * Tests for PlayQueue, which holds the song list, the current index, the repeat mode, shuffle and
 * a temporary flag. It answers next, previous and the end or failure of a song with a Step that
 * names an action and, for playSong, the song. The random pick used by shuffle is injected as a
 * RandomSource, so ScriptedRandom can dictate each draw and record each bound asked for. The
 * table-driven cases build a queue with start or setSongs, set the mode and shuffle, make one move
 * through apply, then check the step, the index and the draws used.
 */
#include "playback/engine/PlayQueue.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

using Action = PlayQueue::Step::Action;
using Advance = PlayQueue::Advance;
using Mode = PlayQueue::RepeatMode;

// Every song gets a fresh random id, so two songs with one title still differ; remove matches
// songs by id.
Song makeSong(const QString& title) {
    Song song;
    song.id = QUuid::createUuid();
    song.title = title;
    song.relativePath = title + QStringLiteral(".flac");
    return song;
}

// A random source that hands out the numbers it was given and notes every bound it was asked for.
struct ScriptedRandom {
    // Values handed out front first, one per call.
    std::deque<qsizetype> draws;
    // Every bound asked for, in call order.
    std::vector<qsizetype> bounds;

    // The returned function captures this, so the ScriptedRandom must outlive every queue given
    // it. When the draws run out it records a test failure and answers 0.
    PlayQueue::RandomSource source() {
        return [this](qsizetype bound) {
            bounds.push_back(bound);
            if (draws.empty()) {
                ADD_FAILURE() << "an unexpected draw";
                return qsizetype(0);
            }
            const qsizetype drawn = draws.front();
            draws.pop_front();
            return drawn;
        };
    }
};

class PlayQueueTest : public ::testing::Test {
protected:
    // Songs A, B, C and D, in that order.
    PlayQueueTest() {
        for (const char* title : {"A", "B", "C", "D"}) songs.push_back(makeSong(QString::fromLatin1(title)));
    }

    // The first count songs, so first(1) is A alone and first(4) is the whole list.
    QList<Song> first(qsizetype count) const { return songs.first(count); }

    static QStringList titles(const QList<Song>& list) {
        QStringList result;
        for (const Song& song : list) result << song.title;
        return result;
    }

    QList<Song> songs;
    ScriptedRandom random;
};

enum class Move { previous, next, ended, failed };

// Previous and a user's next map straight to the queue's calls; ended and failed call next with
// their reason, which decides whether repeat one restarts the song or moves on.
PlayQueue::Step apply(PlayQueue& queue, Move move) {
    switch (move) {
    case Move::previous: return queue.previous();
    case Move::next: return queue.next(Advance::byUser);
    case Move::ended: return queue.next(Advance::songEnded);
    case Move::failed: return queue.next(Advance::songFailed);
    }
    // Reached only for a value outside the enum, and yields an empty Step.
    return {};
}

}  // namespace

TEST_F(PlayQueueTest, StartsEmptyOnRepeatAllWithoutShuffle) {
    // A queue built without a random source and never touched.
    const PlayQueue queue;
    EXPECT_TRUE(queue.songs().isEmpty());
    EXPECT_EQ(queue.index(), -1);
    EXPECT_FALSE(queue.isTemporary());
    EXPECT_EQ(queue.repeatMode(), Mode::all);
    EXPECT_FALSE(queue.shuffle());
}

TEST_F(PlayQueueTest, StartPositionsOnTheSongsFirstOccurrence) {
    const Song outside = makeSong(QStringLiteral("Outside"));
    struct Case {
        QList<Song> list;
        Song song;
        bool temporary;
        qsizetype index;
    };
    // A song not in the list starts at index 0, and so does one given with an empty list.
    const Case cases[] = {
        {songs, songs[2], false, 2},
        {{songs[0], songs[1], songs[0]}, songs[0], true, 0},  // the first of two
        {songs, outside, false, 0},                          // not in the list: the first song
        {{}, outside, true, 0},                              // an empty list too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song.title.toStdString() + " in " + titles(c.list).join(QLatin1Char(',')).toStdString());
        PlayQueue queue;
        // A first start with the opposite temporary flag shows that the second start replaces the
        // list, the index and the flag whole.
        queue.start(songs[3], first(1), !c.temporary);  // a queue before, replaced whole
        queue.start(c.song, c.list, c.temporary);
        EXPECT_EQ(queue.songs(), c.list);
        EXPECT_EQ(queue.index(), c.index);
        EXPECT_EQ(queue.isTemporary(), c.temporary);
    }
}

// Next, previous and the end of a song, by repeat mode and shuffle, with the random pick scripted.
TEST_F(PlayQueueTest, MovesFollowRepeatAndShuffle) {
    // Index -1, as in a new queue, marks a queue given songs through setSongs and never started.
    constexpr qsizetype none = -1;
    struct Case {
        const char* name;
        qsizetype count;  // songs A, B, C, D taken from the front
        qsizetype index;  // none: the queue was only written, never started
        Mode mode;
        bool shuffle;
        Move move;
        std::vector<qsizetype> draws;
        Action action;
        qsizetype indexAfter;
        QString song;  // for playSong
    };
    // In order, a user's next always wraps at the end, even with repeat off. An ended song stops
    // the list at the last song only with repeat off. Repeat one restarts only an ended song,
    // while a failure moves on and ends the list at the last song. When shuffled, a draw equal to
    // the current index takes the following song, wrapping: index 1 drawing 1 plays C at 2, and
    // index 3 drawing 3 plays A at 0.
    const Case cases[] = {
        // In order.
        {"next", 4, 1, Mode::all, false, Move::next, {}, Action::playSong, 2, "C"},
        {"next at the end wraps", 4, 3, Mode::off, false, Move::next, {}, Action::playSong, 0, "A"},
        {"next at the end with repeat one", 4, 3, Mode::one, false, Move::next, {}, Action::playSong, 0, "A"},
        {"next with repeat one moves on", 4, 1, Mode::one, false, Move::next, {}, Action::playSong, 2, "C"},
        {"next before anything started", 4, none, Mode::off, false, Move::next, {}, Action::playSong, 0, "A"},
        {"end", 4, 1, Mode::off, false, Move::ended, {}, Action::playSong, 2, "C"},
        {"end of the last song, repeat off", 4, 3, Mode::off, false, Move::ended, {}, Action::endOfList, 3, ""},
        {"end of the last song, repeat all", 4, 3, Mode::all, false, Move::ended, {}, Action::playSong, 0, "A"},
        {"end with repeat one", 4, 3, Mode::one, false, Move::ended, {}, Action::restartSong, 3, ""},
        {"failure with repeat one moves on", 4, 1, Mode::one, false, Move::failed, {}, Action::playSong, 2, "C"},
        {"failure of the last song, repeat one", 4, 3, Mode::one, false, Move::failed, {}, Action::endOfList, 3, ""},
        {"failure of the last song, repeat all", 4, 3, Mode::all, false, Move::failed, {}, Action::playSong, 0, "A"},
        {"previous", 4, 2, Mode::off, false, Move::previous, {}, Action::playSong, 1, "B"},
        {"previous at the first, repeat all", 4, 0, Mode::all, false, Move::previous, {}, Action::playSong, 3, "D"},
        {"previous at the first, repeat off", 4, 0, Mode::off, false, Move::previous, {}, Action::playSong, 0, "A"},
        {"previous at the first, repeat one", 4, 0, Mode::one, false, Move::previous, {}, Action::playSong, 0, "A"},
        {"previous before anything started", 4, none, Mode::all, false, Move::previous, {}, Action::playSong, 3, "D"},
        // Shuffled: the current song is never drawn again while there is another.
        {"shuffled next", 4, 1, Mode::all, true, Move::next, {3}, Action::playSong, 3, "D"},
        {"shuffled next draws the current song", 4, 1, Mode::all, true, Move::next, {1}, Action::playSong, 2, "C"},
        {"shuffled next draws the current last song", 4, 3, Mode::off, true, Move::next, {3}, Action::playSong, 0, "A"},
        {"shuffled previous", 4, 2, Mode::off, true, Move::previous, {2}, Action::playSong, 3, "D"},
        {"shuffled end, repeat off, plays on", 4, 3, Mode::off, true, Move::ended, {0}, Action::playSong, 0, "A"},
        {"shuffled failure", 4, 1, Mode::off, true, Move::failed, {1}, Action::playSong, 2, "C"},
        {"shuffled end with repeat one", 4, 1, Mode::one, true, Move::ended, {}, Action::restartSong, 1, ""},
        {"shuffled next of one song", 1, 0, Mode::off, true, Move::next, {}, Action::playSong, 0, "A"},
        {"shuffled end of one song, repeat off", 1, 0, Mode::off, true, Move::ended, {}, Action::endOfList, 0, ""},
        {"shuffled failure of one song, repeat off", 1, 0, Mode::off, true, Move::failed, {}, Action::endOfList, 0, ""},
        {"shuffled end of one song, repeat all", 1, 0, Mode::all, true, Move::ended, {}, Action::playSong, 0, "A"},
        // An empty queue: only the end of a song ends the list.
        {"next, empty", 0, none, Mode::all, false, Move::next, {}, Action::nothing, none, ""},
        {"previous, empty", 0, none, Mode::all, true, Move::previous, {}, Action::nothing, none, ""},
        {"end, empty", 0, none, Mode::all, false, Move::ended, {}, Action::endOfList, none, ""},
        {"failure, empty", 0, none, Mode::all, true, Move::failed, {}, Action::endOfList, none, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset by assignment, so the source captured below still points at this same object.
        random = {};
        random.draws.assign(c.draws.begin(), c.draws.end());
        PlayQueue queue(random.source());
        if (c.index == none)
            queue.setSongs(first(c.count));
        else
            queue.start(songs[c.index], first(c.count), false);
        queue.setRepeatMode(c.mode);
        queue.setShuffle(c.shuffle);

        const PlayQueue::Step step = apply(queue, c.move);
        EXPECT_EQ(step.action, c.action);
        EXPECT_EQ(queue.index(), c.indexAfter);
        if (c.action == Action::playSong) {
            EXPECT_EQ(step.song.title, c.song);
        }
        // Every scripted draw must be used, each must be bounded by the full queue length, and a
        // one-song queue draws nothing.
        EXPECT_TRUE(random.draws.empty()) << "a draw left over";
        EXPECT_EQ(random.bounds, std::vector<qsizetype>(c.draws.size(), c.count)) << "drawn from the whole queue";
    }
}

// Songs written from outside leave the position alone: a position past the end plays nothing.
TEST_F(PlayQueueTest, APositionPastAQueueShortenedFromOutside) {
    PlayQueue queue;
    queue.setRepeatMode(Mode::off);
    queue.start(songs[3], songs, true);
    // The queue shrinks to A and B while the index stays at 3.
    queue.setSongs(first(2));
    EXPECT_EQ(queue.index(), 3);
    // Previous moves the index to 2, still past the two songs, so nothing plays.
    const PlayQueue::Step back = queue.previous();
    EXPECT_EQ(back.action, Action::nothing);
    EXPECT_EQ(queue.index(), 2);
    // Next from there plays A, the first song.
    const PlayQueue::Step on = queue.next(Advance::byUser);
    EXPECT_EQ(on.action, Action::playSong);
    EXPECT_EQ(on.song.title, "A");
}

TEST_F(PlayQueueTest, RemovingKeepsThePositionOnTheSameSong) {
    struct Case {
        const char* name;
        bool temporary;
        qsizetype count;
        qsizetype index;
        QString removed;
        bool changed;
        QStringList after;
        qsizetype indexAfter;
        QString nextSong;  // what next plays afterwards; "" for nothing
    };
    // Removing a song before the current one shifts the index down by one. Removing the current
    // song leaves the index on the song before it, so next plays the song that followed. Removing
    // the current first song leaves -1, so next plays the new first song. A queue that is not
    // temporary refuses the removal and returns false, as it does for a song not in the queue.
    const Case cases[] = {
        {"before the current song", true, 4, 2, "A", true, {"B", "C", "D"}, 1, "D"},
        {"the current song: next plays the one that followed", true, 4, 2, "C", true, {"A", "B", "D"}, 1, "D"},
        {"the current first song", true, 4, 0, "A", true, {"B", "C", "D"}, -1, "B"},
        {"after the current song", true, 4, 2, "D", true, {"A", "B", "C"}, 2, "A"},
        {"not in the queue", true, 3, 1, "D", false, {"A", "B", "C"}, 1, "C"},
        {"from a queue that is not temporary", false, 4, 2, "A", false, {"A", "B", "C", "D"}, 2, "D"},
        {"the last song", true, 1, 0, "A", true, {}, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayQueue queue;
        queue.start(songs[c.index], first(c.count), c.temporary);
        const Song removed = *std::find_if(songs.cbegin(), songs.cend(), [&](const Song& s) { return s.title == c.removed; });
        EXPECT_EQ(queue.remove(removed), c.changed);
        EXPECT_EQ(titles(queue.songs()), c.after);
        EXPECT_EQ(queue.index(), c.indexAfter);
        EXPECT_EQ(queue.isTemporary(), c.temporary && !c.after.isEmpty()) << "an emptied queue is no longer temporary";
        const PlayQueue::Step step = queue.next(Advance::byUser);
        EXPECT_EQ(step.action == Action::playSong ? step.song.title : QString(), c.nextSong);
    }
}

TEST_F(PlayQueueTest, RemovingTakesTheFirstOccurrenceByItsId) {
    // Same id, new title: the removal still finds the song.
    Song sameId = songs[1];
    sameId.title = QStringLiteral("B, renamed");
    PlayQueue queue;
    // The queue is A, B, C, B with C current at index 2. Only the first B goes, and the index
    // drops to 1, still on C.
    queue.start(songs[2], {songs[0], songs[1], songs[2], songs[1]}, true);
    EXPECT_TRUE(queue.remove(sameId));
    EXPECT_EQ(titles(queue.songs()), (QStringList{"A", "C", "B"}));
    EXPECT_EQ(queue.index(), 1);
}

TEST_F(PlayQueueTest, RepeatModesCycleOffAllOne) {
    PlayQueue queue;
    // Starting from all, each cycle steps to one, then off, then back to all.
    for (const Mode expected : {Mode::one, Mode::off, Mode::all, Mode::one}) {
        queue.cycleRepeatMode();
        EXPECT_EQ(queue.repeatMode(), expected);
    }
}

// Without a source of its own the queue draws from the system's generator, within the queue.
TEST_F(PlayQueueTest, TheSystemsGeneratorNeverRepeatsTheCurrentSong) {
    PlayQueue queue;
    queue.setShuffle(true);
    // With two songs shuffled, every end must pick the other song, so the index alternates between
    // 0 and 1 for all 50 ends, whatever the system generator returns.
    queue.start(songs[0], first(2), false);
    for (int i = 0; i < 50; ++i) {
        const qsizetype before = queue.index();
        const PlayQueue::Step step = queue.next(Advance::songEnded);
        ASSERT_EQ(step.action, Action::playSong);
        ASSERT_EQ(queue.index(), 1 - before);
    }
}
