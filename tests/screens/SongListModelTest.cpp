/*
 * Tests how SongListModel turns a new song list into row signals, what its roles return, and how
 * its current, playing, queued and selected marks refresh rows. A QAbstractItemModelTester in
 * fatal mode watches the model, so any inconsistent signal sequence aborts the test. Signal spies
 * are attached only after a baseline list is set, so they count only the change under test. The
 * cases compare signal emissions rather than rows, which is how ranged removals and resets are
 * told apart.
 */
#include "support/QtPrinting.h"
#include "screens/library/SongListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Each song gets a fresh id, a distinct title and a duration of 60 + i seconds, so the rows can be
// told apart.
QList<Song> makeSongs(int count) {
    QList<Song> songs;
    for (int i = 0; i < count; ++i) {
        Song s;
        s.id = QUuid::createUuid();
        s.title = QStringLiteral("Song %1").arg(i);
        s.relativePath = s.title + ".flac";
        s.duration = 60 + i;
        songs.append(s);
    }
    return songs;
}

// Reads the titles back through the model's title role, the way a view would.
QStringList titles(const SongListModel& model) {
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.data(model.index(row), SongListModel::titleRole).toString());
    return result;
}

// Builds the expected titles the way the model shows them, for comparison with the list above.
QStringList titles(const QList<Song>& songs) {
    QStringList result;
    for (const Song& s : songs) result.append(s.displayTitle());
    return result;
}

// Spies begin counting at construction, so they must be made after the baseline list is set.
struct Spies {
    explicit Spies(SongListModel& model)
        : reset(&model, &QAbstractItemModel::modelReset),
          removed(&model, &QAbstractItemModel::rowsRemoved),
          inserted(&model, &QAbstractItemModel::rowsInserted),
          changed(&model, &QAbstractItemModel::dataChanged) {}
    QSignalSpy reset, removed, inserted, changed;
};

TEST(SongListModelTest, AChangeOfTheLibraryTouchesOnlyTheRowsItChanges) {
    SongListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QList<Song> songs = makeSongs(10);
    model.setSongs(songs);

    struct Case {
        const char* what;
        std::function<QList<Song>(QList<Song>)> change;
        int removed, inserted, changed;
        bool reset;
    } cases[] = {
        {"one deleted", [](QList<Song> s) { s.removeAt(4); return s; }, 1, 0, 0, false},
        {"two ranges deleted", [](QList<Song> s) { s.remove(7, 2); s.remove(1, 2); return s; }, 2, 0, 0, false},
        {"one imported at the end", [](QList<Song> s) { s.append(makeSongs(1)); return s; }, 0, 1, 0, false},
        {"one inserted and one deleted", [](QList<Song> s) { s.removeAt(0); s.insert(5, makeSongs(1).first()); return s; }, 1, 1, 0, false},
        {"one re-tagged", [](QList<Song> s) { s[3].title = "Renamed"; return s; }, 0, 0, 1, false},
        {"nothing", [](QList<Song> s) { return s; }, 0, 0, 0, false},
        {"order changed", [](QList<Song> s) { s.swapItemsAt(0, 9); return s; }, 0, 0, 0, true},
        {"everything replaced", [](QList<Song>) { return makeSongs(3); }, 1, 1, 0, false},
    };
    for (const Case& c : cases) {
        // Each case restores the ten-song baseline before its spies exist, so the restore's own
        // signals are not counted.
        model.setSongs(songs);
        Spies spies(model);
        const QList<Song> next = c.change(songs);
        model.setSongs(next);
        EXPECT_EQ(titles(model), titles(next)) << c.what;
        EXPECT_EQ(spies.removed.count(), c.removed) << c.what;
        EXPECT_EQ(spies.inserted.count(), c.inserted) << c.what;
        EXPECT_EQ(spies.changed.count(), c.changed) << c.what;
        EXPECT_EQ(spies.reset.count(), c.reset ? 1 : 0) << c.what;
    }
}

TEST(SongListModelTest, AScatteredChangeOfManyRowsResets) {
    SongListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QList<Song> songs = makeSongs(1000);
    model.setSongs(songs);
    QList<Song> everyOther;
    for (int i = 0; i < songs.size(); i += 2) everyOther.append(songs[i]);
    Spies spies(model);
    // Keeping every other one of 1000 rows would take 500 separate removals, so the model resets
    // instead.
    model.setSongs(everyOther);
    EXPECT_EQ(spies.reset.count(), 1);
    EXPECT_EQ(spies.removed.count(), 0);
    EXPECT_EQ(titles(model), titles(everyOther));
}

TEST(SongListModelTest, RowTextsAndMarks) {
    SongListModel model;
    Song a = makeSongs(1).first();
    a.artist = "Artist";
    a.album = "Album";
    a.categories = {"Calm", "Party"};
    Song b = makeSongs(1).first();
    b.title.clear();
    b.relativePath = "dir/file name.mp3";
    b.album = "Only Album";
    // With no title the row shows the file name without its folder and extension. A zero duration
    // shows `--:--`.
    b.duration = 0;
    model.setSongs({a, b});
    const auto at = [&](int row, int role) { return model.data(model.index(row), role); };

    EXPECT_EQ(at(0, SongListModel::subtitleRole).toString(), "Artist · Album");
    EXPECT_EQ(at(1, SongListModel::subtitleRole).toString(), "Only Album");
    EXPECT_EQ(at(1, SongListModel::titleRole).toString(), "file name");
    EXPECT_EQ(at(0, SongListModel::categoriesRole).toStringList(), QStringList({"Calm", "Party"}));
    EXPECT_EQ(at(1, SongListModel::durationTextRole).toString(), "--:--");

    Song neither = a;
    neither.artist.clear();
    neither.album.clear();
    // With neither artist nor album, the subtitle is empty and has no lone separator.
    EXPECT_EQ(SongListModel::subtitle(neither), "");

    struct Case {
        std::optional<QUuid> current;
        bool playing;
        QString symbol0, symbol1;
        bool current0;
    } cases[] = {
        {a.id, true, "speaker.wave.2.fill", "music.note", true},
        {a.id, false, "music.note", "music.note", true},   // paused: the note, still the accent
        {b.id, true, "music.note", "speaker.wave.2.fill", false},
        {std::nullopt, true, "music.note", "music.note", false},
    };
    for (const Case& c : cases) {
        model.setCurrentSong(c.current);
        model.setPlaying(c.playing);
        EXPECT_EQ(at(0, SongListModel::statusSymbolRole).toString(), c.symbol0);
        EXPECT_EQ(at(1, SongListModel::statusSymbolRole).toString(), c.symbol1);
        EXPECT_EQ(at(0, SongListModel::isCurrentRole).toBool(), c.current0);
    }
}

TEST(SongListModelTest, MarksRefreshOnlyTheRowsTheyConcern) {
    SongListModel model;
    const QList<Song> songs = makeSongs(100);
    model.setSongs(songs);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Expands every dataChanged range from its first to its last row, clears the spy for the next
    // step and sorts the rows, so checks ignore emission order.
    const auto rowsOf = [&] {
        QList<int> rows;
        for (const QList<QVariant>& call : changed)
            for (int row = call[0].toModelIndex().row(); row <= call[1].toModelIndex().row(); ++row) rows.append(row);
        changed.clear();
        std::sort(rows.begin(), rows.end());
        return rows;
    };

    model.setCurrentSong(songs[5].id);
    EXPECT_EQ(rowsOf(), QList<int>({5}));
    model.setCurrentSong(songs[7].id);
    // Moving the current song refreshes both the old row and the new one.
    EXPECT_EQ(rowsOf(), QList<int>({5, 7}));
    model.setPlaying(true);
    // Starting playback changes only the current row's symbol.
    EXPECT_EQ(rowsOf(), QList<int>({7}));
    model.setQueued({songs[1].id, songs[2].id});
    EXPECT_EQ(rowsOf(), QList<int>({1, 2}));
    EXPECT_TRUE(model.data(model.index(2), SongListModel::isQueuedRole).toBool());
    model.setQueued({songs[2].id, songs[3].id});
    // Row 2 stays queued, so only rows that enter or leave the queue are refreshed.
    EXPECT_EQ(rowsOf(), QList<int>({1, 3}));
    QSet<QUuid> all;
    for (const Song& s : songs) all.insert(s.id);
    model.setSelected(all);
    // Selecting all 100 rows is one contiguous block, so a single range is emitted.
    EXPECT_EQ(changed.count(), 1);  // one range for a contiguous block
    EXPECT_EQ(rowsOf().size(), 100);
    model.setSelected(all);
    // Setting the same selection again emits nothing.
    EXPECT_EQ(changed.count(), 0);
}

}  // namespace
