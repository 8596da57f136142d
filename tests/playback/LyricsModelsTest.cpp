/*
 * Tests for the lyric views driven by a FakePlayback. LyricsFlowModel takes its active line from
 * the player's published time and its sweep from the live time, and exposes its rows through a
 * LyricRowsModel. LyricSlotRows and LyricLineRows turn each new list of rows into ranged
 * dataChanged, rowsInserted or modelReset signals. DesktopLyricsModel shows a fixed window of
 * lines around the active one and takes its look from DesktopLyricsSettings.
 * QAbstractItemModelTester in fatal mode checks each row model's signals against Qt's model rules
 * while a test runs, and QSignalSpy counts what each change emits.
 */
#include "playback/lyrics/DesktopLyricsModel.h"
#include "playback/lyrics/DesktopLyricsSettings.h"
#include "playback/lyrics/LyricsFlowModel.h"
#include "support/FakePlayback.h"
#include "support/FreshPreferences.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include <tuple>

#include <gtest/gtest.h>

namespace {

// A row cut down to what the desktop window tests compare, so a whole window can be checked
// against one vector literal.
struct RowView {
    QString text;
    bool active;
    int distance;
};

// Copies every row in order. An empty slot becomes the marker "<empty>" in place of its text, so
// padding rows stay distinct from lines whose text is blank.
std::vector<RowView> rowsOf(const LyricRowsModel& model) {
    std::vector<RowView> rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const LyricRowState row = model.rowAt(i);
        rows.push_back({row.emptySlot ? QStringLiteral("<empty>") : row.text, row.isActive, row.distance});
    }
    return rows;
}

// Needed by EXPECT_EQ on vectors of RowView; all three fields must match.
bool operator==(const RowView& a, const RowView& b) {
    return a.text == b.text && a.active == b.active && a.distance == b.distance;
}

}  // namespace

TEST(LyricsFlowModel, ActiveLineFollowsThePublishedTimeAndTheSweepTheLiveTime) {
    FakePlayback player;
    LyricsFlowModel model(player);
    QAbstractItemModelTester tester(model.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy active(&model, &LyricsFlowModel::activeIndexChanged);
    QSignalSpy lyricsChanged(&model, &LyricsFlowModel::lyricsChanged);
    QSignalSpy playing(&model, &LyricsFlowModel::isPlayingChanged);
    // With a duration of 60, the last line, which starts at 45, ends at 60 and not at a fixed
    // length.
    player.setDuration(60);
    const Lyrics lyrics = timedLyrics(12, 1, 4);  // lines at 1, 5, 9, ... 45
    player.setLyrics(lyrics);
    EXPECT_EQ(lyricsChanged.count(), 1);
    player.setLyrics(lyrics);  // the same lines again: nothing to show anew
    EXPECT_EQ(lyricsChanged.count(), 1);
    player.setPlaying(true);
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(playing.count(), 1);
    // While playing but before any time is published there is no active line, and every row is at
    // full opacity without blur.
    EXPECT_EQ(model.activeIndex(), std::nullopt);
    for (int i = 0; i < model.rows()->rowCount(); ++i) {
        EXPECT_EQ(model.rows()->rowAt(i).opacity, 1);
        EXPECT_EQ(model.rows()->rowAt(i).blurRadius, 0);
    }

    player.setTime(21.5);  // line 5 (starts at 21)
    EXPECT_EQ(model.activeIndex(), 5);
    EXPECT_EQ(active.count(), 1);
    const auto rows = [&](int i) { return model.rows()->rowAt(i); };
    EXPECT_TRUE(rows(5).isActive);
    EXPECT_DOUBLE_EQ(rows(5).start, 21);
    EXPECT_DOUBLE_EQ(rows(5).end, 25);
    EXPECT_DOUBLE_EQ(rows(11).end, 60);
    // Row 3 is two lines from the active row 5 and gets blur 0.8 and opacity 0.64; row 0, five
    // lines away, is dimmed to 0.28.
    EXPECT_DOUBLE_EQ(rows(3).blurRadius, 0.8);
    EXPECT_DOUBLE_EQ(rows(3).opacity, 0.64);
    EXPECT_DOUBLE_EQ(rows(0).opacity, 0.28);

    // Between the published updates the sweep moves with the live time; the active line does not.
    player.setLiveTime(23);
    // The sweep is (live time - start) / (end - start): (23 - 21) / (25 - 21) = 0.5.
    EXPECT_DOUBLE_EQ(model.rows()->progress(5), 0.5);
    player.setLiveTime(26);
    EXPECT_EQ(model.activeIndex(), 5);
    EXPECT_DOUBLE_EQ(model.rows()->progress(5), 1);

    // A change of the active line is one range of rows with the roles that changed (every distance
    // moved by one).
    QSignalSpy changed(model.rows(), &QAbstractItemModel::dataChanged);
    player.setTime(25.5);
    EXPECT_EQ(model.activeIndex(), 6);
    EXPECT_EQ(active.count(), 2);
    // A single dataChanged spans rows 0 to 11, the whole list, rather than one signal per row.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 11);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), (QList<int>{LyricRowsModel::IsActiveRole, LyricRowsModel::DistanceRole,
                                                              LyricRowsModel::BlurRadiusRole, LyricRowsModel::OpacityRole}));
    changed.clear();
    player.setTime(25.75);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(active.count(), 2);
}

TEST(LyricSlotRows, RowsThatChangeComeAsRangesWithTheirRoles) {
    LyricSlotRows model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<LyricRowState> rows(6);
    for (size_t i = 0; i < rows.size(); ++i) rows[i].text = QString::number(i);
    model.setRows(rows);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Rows 1 and 2 change side by side and row 4 changes alone, with row 3 unchanged between them.
    rows[1].text = QStringLiteral("one");
    rows[2].opacity = 0.5;
    rows[4].isActive = true;
    model.setRows(rows);
    // Adjacent changed rows merge into one range whose roles are the union of both rows' changes:
    // row 1's text, reported as both Qt::DisplayRole and TextRole, and row 2's opacity.
    ASSERT_EQ(changed.count(), 2);
    const auto range = [&](int k) {
        return std::tuple(changed[k][0].value<QModelIndex>().row(), changed[k][1].value<QModelIndex>().row(),
                          changed[k][2].value<QList<int>>());
    };
    EXPECT_EQ(range(0), std::tuple(1, 2, QList<int>{Qt::DisplayRole, LyricRowsModel::TextRole, LyricRowsModel::OpacityRole}));
    EXPECT_EQ(range(1), std::tuple(4, 4, QList<int>{LyricRowsModel::IsActiveRole}));
    EXPECT_EQ(model.data(model.index(1), LyricRowsModel::TextRole).toString(), QStringLiteral("one"));

    changed.clear();
    // Rows equal to the ones already shown emit nothing.
    model.setRows(rows);
    EXPECT_EQ(changed.count(), 0);
}

TEST(LyricsFlowModel, OnlySynchronisedLinesSeekAndOnlyWhenTheOwnerAllows) {
    FakePlayback player;
    LyricsFlowModel model(player);
    std::vector<double> seeks;
    // Five lines starting at 1, 5, 9, 13 and 17.
    player.setLyrics(timedLyrics(5, 1, 4));
    // With no owner callback set, seeking does nothing and the model reports that it cannot seek.
    model.seek(2);
    EXPECT_TRUE(seeks.empty());
    EXPECT_FALSE(model.seekable());

    model.setOnSeek([&seeks](double t) { seeks.push_back(t); });
    EXPECT_TRUE(model.seekable());
    model.seek(2);
    model.seek(7);  // no such line
    model.seek(-1);
    EXPECT_EQ(seeks, std::vector<double>{9});

    // Unsynchronised lyrics are not seekable even with a callback set, and no published time makes
    // any of their lines active.
    Lyrics plain = timedLyrics(5, 0, 0);
    plain.isSynced = false;
    player.setLyrics(plain);
    EXPECT_FALSE(model.seekable());
    model.seek(2);
    EXPECT_EQ(seeks.size(), 1u);
    player.setTime(30);
    EXPECT_EQ(model.activeIndex(), std::nullopt);
}

TEST(LyricsFlowModel, PlaceholderTextsAndEmptyLines) {
    FakePlayback player;
    LyricsFlowModel model(player);
    // With no lyrics the model offers "No lyrics", and a hint exists only once one has been set.
    EXPECT_FALSE(model.hasLyrics());
    EXPECT_EQ(model.emptyText(), QStringLiteral("No lyrics"));
    EXPECT_FALSE(model.hasEmptyHint());
    model.setEmptyHint(QStringLiteral("Put an .lrc file beside the song"));
    EXPECT_TRUE(model.hasEmptyHint());
    // An empty Lyrics value still counts as no lyrics.
    player.setLyrics(Lyrics{});
    EXPECT_FALSE(model.hasLyrics());

    Lyrics lyrics = timedLyrics(2);
    // A line with no text is shown as a music note character, so its row keeps a visible
    // placeholder.
    lyrics.lines[1].text.clear();
    player.setLyrics(lyrics);
    EXPECT_TRUE(model.hasLyrics());
    EXPECT_EQ(model.rows()->rowAt(1).text, QStringLiteral("\u266A"));
}

TEST(LyricsFlowModel, OnlyRowsInTheViewAreInView) {
    // In these cases a row that only touches an edge counts as outside: the one at 300 with height
    // 20 lies on the bottom edge of a 0-to-300 view, and the one at -20 only reaches 0. Lowering
    // the third argument to -50 brings a row at -40 into view.
    EXPECT_TRUE(LyricsFlowModel::isInView(290, 20, 0, 300));
    EXPECT_FALSE(LyricsFlowModel::isInView(300, 20, 0, 300));
    EXPECT_FALSE(LyricsFlowModel::isInView(-20, 20, 0, 300));
    EXPECT_TRUE(LyricsFlowModel::isInView(-40, 20, -50, 300)) << "above the first row, in the top margin";
}

// Live lyrics grow a line at a time: the rows already made stay, the new lines come as new rows, and
// only the line before them changes (it now ends where the new one begins).
TEST(LyricLineRows, LinesAddedAtTheEndAreNewRowsAndOtherLyricsStartAfresh) {
    LyricLineRows rows;
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    const auto rangeOf = [](const QList<QVariant>& signal) {
        return std::tuple(signal[0].value<QModelIndex>().row(), signal[1].value<QModelIndex>().row(), signal[2].value<QList<int>>());
    };

    const Lyrics all = timedLyrics(10, 1, 5);
    Lyrics first = all;
    first.lines.resize(3);
    rows.show(first, 2, 0, 1.6);
    EXPECT_EQ(rows.rowCount(), 3);
    // The first lyrics shown always come as a reset.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_DOUBLE_EQ(rows.rowAt(2).end, 15) << "the last line ends 4 s after its start without a duration";

    rows.show(all, 2, 0, 1.6);
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 3);
    EXPECT_EQ(inserted[0][2].toInt(), 9);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(rangeOf(changed[0]), std::tuple(2, 2, QList<int>{LyricRowsModel::EndRole}));
    EXPECT_DOUBLE_EQ(rows.rowAt(2).end, 16);
    EXPECT_EQ(rows.rowAt(9).text, QStringLiteral("Line 9"));
    // Row 9 is seven lines from the active row 2.
    EXPECT_EQ(rows.rowAt(9).distance, 7);

    // The same lines again change nothing; a new active line, a duration and a blur are what they touch.
    changed.clear();
    rows.show(all, 2, 0, 1.6);
    EXPECT_EQ(changed.count(), 0);
    rows.show(all, 3, 60, 1.2);
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(rangeOf(changed[0]), std::tuple(0, 9, QList<int>{LyricRowsModel::BlurRadiusRole}));
    EXPECT_EQ(rangeOf(changed[1]), std::tuple(9, 9, QList<int>{LyricRowsModel::EndRole}));
    EXPECT_EQ(rangeOf(changed[2]), std::tuple(0, 9, QList<int>{LyricRowsModel::IsActiveRole, LyricRowsModel::DistanceRole,
                                                               LyricRowsModel::BlurRadiusRole, LyricRowsModel::OpacityRole}));
    EXPECT_DOUBLE_EQ(rows.rowAt(9).end, 60);
    // Row 1 is two lines from the active row 3 and gets half of the 1.2 maximum.
    EXPECT_DOUBLE_EQ(rows.rowAt(1).blurRadius, 0.6);

    // Lines that are not the old ones continued (another song, a changed line, fewer lines): afresh.
    Lyrics changedLine = all;
    changedLine.lines[4].text = QStringLiteral("other");
    Lyrics plain = all;
    plain.isSynced = false;
    for (const Lyrics& other : {timedLyrics(4, 2, 3), changedLine, first, plain}) {
        resets.clear();
        rows.show(other, std::nullopt, 60, 1.2);
        EXPECT_EQ(resets.count(), 1);
        EXPECT_EQ(rows.rowCount(), other.lines.size());
    }
    // No lyrics at all leave no rows.
    rows.show(std::nullopt, std::nullopt, 60, 1.2);
    EXPECT_EQ(rows.rowCount(), 0);
}

// Members are built in declaration order, so preferences, the player and the settings all exist
// before the model that takes the player and settings.
class DesktopLyricsModelTest : public ::testing::Test {
protected:
    FreshPreferences preferences;
    FakePlayback player;
    DesktopLyricsSettings settings;
    DesktopLyricsModel model{player, settings};
};

TEST_F(DesktopLyricsModelTest, ShowsTheLineWindowAroundTheActiveLine) {
    QAbstractItemModelTester tester(model.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Before any lyrics the window has no rows and offers the "No lyrics" text.
    EXPECT_FALSE(model.hasLines());
    EXPECT_EQ(model.rows()->rowCount(), 0);
    EXPECT_EQ(model.noLyricsText(), QStringLiteral("No lyrics"));

    player.setDuration(60);
    player.setLyrics(timedLyrics(12, 1, 4));
    // Three slots with no active line show the first three lines, none active and all at distance
    // 0.
    settings.setLineCount(3);
    EXPECT_EQ(rowsOf(*model.rows()), (std::vector<RowView>{{"Line 0", false, 0}, {"Line 1", false, 0}, {"Line 2", false, 0}}));

    player.setTime(21.5);
    EXPECT_EQ(rowsOf(*model.rows()), (std::vector<RowView>{{"Line 4", false, 1}, {"Line 5", true, 0}, {"Line 6", false, 1}}));
    EXPECT_DOUBLE_EQ(model.rows()->rows()[0].blurRadius, 0.3);  // the panel blurs by at most 1.2

    settings.setLineCount(40);  // shown as 10
    EXPECT_EQ(model.rows()->rowCount(), 10);

    player.setLyrics(timedLyrics(2, 1, 4));
    settings.setLineCount(5);
    player.setTime(1.5);
    EXPECT_EQ(rowsOf(*model.rows()), (std::vector<RowView>{{"Line 0", true, 0}, {"Line 1", false, 1}, {"<empty>", false, 0},
                                                           {"<empty>", false, 0}, {"<empty>", false, 0}}));
    // The live time drives the sweep of the active row: line 0 runs from 1 to 5.
    player.setLiveTime(3);
    EXPECT_DOUBLE_EQ(model.rows()->progress(0), 0.5);
}

TEST_F(DesktopLyricsModelTest, LookFollowsTheSettings) {
    QSignalSpy look(&model, &DesktopLyricsModel::lookChanged);
    // The default settings give a block height of 106.08, padding 14, a close button, white text,
    // and title and surface alphas near 0.85 and 0.45.
    EXPECT_NEAR(model.blockHeight(), 106.08, 1e-9);
    EXPECT_EQ(model.verticalPadding(), 14);
    EXPECT_TRUE(model.showCloseButton());
    EXPECT_EQ(model.textColor(), QColor(Qt::white));
    EXPECT_NEAR(model.titleColor().alphaF(), 0.85, 0.003);
    EXPECT_NEAR(model.surfaceColor().alphaF(), 0.45, 0.003);

    // A single line shrinks the block to 45.9.
    settings.setLineCount(1);
    EXPECT_NEAR(model.blockHeight(), 45.9, 1e-9);
    settings.setShowBackground(false);
    EXPECT_EQ(model.verticalPadding(), 8);
    // Click-through hides the close button.
    settings.setClickThrough(true);
    EXPECT_FALSE(model.showCloseButton());
    // A colour that does not parse leaves the text white.
    settings.setColorHex(QStringLiteral("nonsense"));
    EXPECT_EQ(model.textColor(), QColor(Qt::white));
    settings.setColorHex(QStringLiteral("#FF5C5C"));
    EXPECT_EQ(model.style().highlightColor, QColor(0xFF, 0x5C, 0x5C));
    settings.setOpacity(0.5);
    EXPECT_EQ(model.contentOpacity(), 0.5);
    // A font size of 40 gives a title of 20 and a progress text of 16.8, that is half and 0.42 of
    // it.
    settings.setFontSize(40);
    EXPECT_DOUBLE_EQ(model.titleSize(), 20);
    EXPECT_DOUBLE_EQ(model.progressSize(), 16.8);
    // Each of the seven setting changes above emits lookChanged exactly once.
    EXPECT_EQ(look.count(), 7);

    // An opaque background forces the surface alpha to 255.
    model.setOpaqueBackground(true);
    EXPECT_EQ(model.surfaceColor().alpha(), 255);
}

TEST_F(DesktopLyricsModelTest, SongRowFollowsThePlayer) {
    // With no song loaded the title reads "Not Playing" and there is no progress text.
    EXPECT_EQ(model.infoTitle(), QStringLiteral("Not Playing"));
    EXPECT_EQ(model.progressText(), QString());
    Song song;
    song.title = QStringLiteral("Title");
    song.artist = QStringLiteral("Artist");
    player.setSong(song);
    player.setDuration(221);
    player.setTime(65);
    // Title and artist are joined by an em dash, and 65 s and 221 s read as 1:05 and 3:41.
    EXPECT_EQ(model.infoTitle(), QStringLiteral("Title \u2014 Artist"));
    EXPECT_EQ(model.progressText(), QStringLiteral("1:05 / 3:41"));
}
