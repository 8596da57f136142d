/*
 * Drives the library screen's QML view on a real X server with xdotool pointer and key events,
 * then checks what the screen, player engine and library fixture hold afterwards. The fixture
 * class builds four songs, a cover and a lyrics file, then wires a PlayerEngine whose every player
 * is a SilentPlayer reading one shared audioTime, so the test sets the playback position by
 * assignment. The helpers find items by objectName and scroll list delegates into existence. They
 * move the pointer to an item's centre in screen coordinates and wait for layout before clicking.
 * Input arrives from another process, so every step waits with xserver::waitUntil until the model
 * shows its effect.
 */
#include "core/AppState.h"
#include "playback/PlayerEngine.h"
#include "screens/ArtworkProvider.h"
#include "screens/EngineScreenPlayer.h"
#include "screens/FileReveal.h"
#include "screens/LibraryScreen.h"
#include "screens/NowPlayingPanel.h"
#include "screens/PlayerBar.h"
#include "support/LibraryFixture.h"
#include "support/ScreenDoubles.h"
#include "support/ViewHarness.h"
#include "support/XServer.h"

#include "core/Localized.h"

#include <QApplication>
#include <QBuffer>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// Registers the statically linked screens plugin, so makeView can resolve the module it names
// without loading a plugin at run time.
Q_IMPORT_QML_PLUGIN(Tundra_ScreensPlugin)

namespace {

// A file player without sound: time stands where the test puts it.
class SilentPlayer final : public AudioFilePlayer {
public:
    // The pointer targets the fixture's audioTime, which is declared before the engine that
    // creates these players, so it outlives them.
    explicit SilentPlayer(double* time) : time_(time) {}
    void setHandlers(FinishHandler, DecodeErrorHandler) override {}
    // Every song reports the same 200 seconds here, whatever its file holds.
    double duration() const override { return 200; }
    void play() override { playing_ = true; }
    void pause() override { playing_ = false; }
    void stop() override { playing_ = false; }
    bool isPlaying() const override { return playing_; }
    // Reads the shared value on each call, so the test's assignment to audioTime is seen at once;
    // setCurrentTime writes to the same variable.
    double currentTime() const override { return *time_; }
    void setCurrentTime(double seconds) override { *time_ = seconds; }
    void setVolume(float) override {}

private:
    double* time_;
    bool playing_ = false;
};

// Hue follows the column (x*5 mod 360, so x=63 gives 315) and brightness follows the row (90 at
// y=0 up to 216 at y=63), giving a gradient rather than a flat colour the panel could not tell
// apart from a placeholder.
QByteArray pngCover() {
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) image.setPixelColor(x, y, QColor::fromHsv((x * 5) % 360, 160, 90 + y * 2));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Maps the centre to scene coordinates, then to global screen coordinates, because xdotool moves
// the pointer in screen coordinates.
QPoint centreOf(QQuickView& view, QQuickItem* item) {
    const QPointF local = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return view.mapToGlobal(local.toPoint());
}

// The pointer moves there first and rests a moment, as a hand does, so a tooltip still open elsewhere
// closes before the button goes down.
void pointer(QQuickView& view, QQuickItem* item, const QStringList& clicks) {
    const QPoint at = centreOf(view, item);
    // The clicks are appended after the sleep; an empty list only moves the pointer, which the
    // player-bar test uses to close a tooltip.
    xserver::run(QStringLiteral("xdotool"), QStringList{QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                                        QStringLiteral("sleep"), QStringLiteral("0.15")} + clicks);
}

void click(QQuickView& view, QQuickItem* item) { pointer(view, item, {QStringLiteral("click"), QStringLiteral("1")}); }

void doubleClick(QQuickView& view, QQuickItem* item) {
    // Left button clicked twice in one xdotool call, close enough together to count as a double
    // click.
    pointer(view, item, {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
}

void key(const QString& name) { xserver::run(QStringLiteral("xdotool"), {QStringLiteral("key"), name}); }

void type(const QString& text) {
    xserver::run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
}

// Returns the first descendant with that objectName; a missing item is recorded as a failure but
// still returned as null.
QQuickItem* named(QQuickView& view, const char* name) {
    QQuickItem* item = view.rootObject()->findChild<QQuickItem*>(QLatin1String(name));
    EXPECT_NE(item, nullptr) << name;
    return item;
}

// The delegate of a ListView's row, once the view has made it.
QQuickItem* rowItem(QQuickItem* list, int row) {
    QQuickItem* item = nullptr;
    xserver::waitUntil([&] {
        // A ListView creates delegates only for rows near its viewport, so the row is scrolled
        // into place (mode 0) before itemAtIndex is asked. Both calls are repeated until the
        // delegate exists.
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0));
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
        return item != nullptr;
    });
    EXPECT_NE(item, nullptr) << "row " << row;
    return item;
}

// The one item of that name that is shown (delegates repeat names).
QQuickItem* shown(QQuickView& view, const char* name) {
    QQuickItem* found = nullptr;
    // When several items are visible, the last one found wins.
    for (QQuickItem* item : view.rootObject()->findChildren<QQuickItem*>(QLatin1String(name)))
        if (item->isVisible()) found = item;
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The condition never holds, so this waits out the whole limit of 400.
void settle() { xserver::waitUntil([] { return false; }, 400); }

// An item that just appeared, once it is laid out and drawn where a pointer can reach it.
QQuickItem* ready(QQuickItem* item) {
    // A positive width shows the item has been laid out; settle then allows time for it to be
    // drawn before the pointer goes there.
    EXPECT_TRUE(xserver::waitUntil([&] { return item && item->isVisible() && item->width() > 0; }));
    settle();
    return item;
}

class LibraryViewTest : public ::testing::Test {
protected:
    LibraryViewTest() {
        // Two songs share the artist The Tides, which is what the artist filter's count of 2 rests
        // on. The third song has no artist or album and a length of 0, and Sunrise is later put
        // into a category and deleted.
        fixture.addFile(QStringLiteral("Moonlight Drive.flac"), QStringLiteral("Moonlight Drive"), QStringLiteral("The Tides"),
                        QStringLiteral("Night Songs"), 200, pngCover());
        fixture.addFile(QStringLiteral("月亮代表我的心.flac"), QStringLiteral("月亮代表我的心"), QStringLiteral("邓丽君"),
                        QStringLiteral("岛国之情歌第三集"), 209);
        fixture.addFile(QStringLiteral("long.flac"),
                        QStringLiteral("A title long enough that it cannot fit into the song list's column at all"), {}, {}, 0);
        fixture.addFile(QStringLiteral("Sunrise.flac"), QStringLiteral("Sunrise"), QStringLiteral("The Tides"),
                        QStringLiteral("Morning"), 151);
        // The timestamps are 0, 5, 10, 15 and 20 seconds, so at 11 seconds the third line (index
        // 2) is the active one.
        writeFile(fixture.root() + QStringLiteral("/Moonlight Drive.lrc"),
                  QByteArrayLiteral("[00:00.00]Headlights on the water\n[00:05.00]Moonlight drive tonight\n"
                                    "[00:10.00]月光洒在路上\n[00:15.00]Nobody else in sight\n[00:20.00]Until the morning\n"));
        fixture.rescan();  // the members below opened the library before the files were there
    }

    std::unique_ptr<QQuickView> show() {
        // The view sees the fixture's screen and panel as context properties; the artwork provider
        // is installed on the engine before the QML loads, so cover URLs resolve.
        auto view = makeView(QStringLiteral("Tundra.Screens"), QStringLiteral("LibraryView"),
                             {{QStringLiteral("screen"), QVariant::fromValue(&screen)},
                              {QStringLiteral("nowPlaying"), QVariant::fromValue(&panel)}},
                             QSize(1100, 680), [](QQmlEngine& engine) { ArtworkProvider::install(engine); });
        view->setPosition(40, 40);
        showAndWait(*view);
        return view;
    }

    bool onDisk(const QString& relativePath) const { return QFile::exists(fixture.root() + QLatin1Char('/') + relativePath); }

    LibraryFixture fixture;
    double audioTime = 0;
    // The factory ignores the song's path and hands every song a SilentPlayer on audioTime.
    // Members are built in declaration order, so the player, screen and panel below only reference
    // members made before them.
    PlayerEngine engine{fixture.library(), [this](const QString&, QString*) { return std::make_unique<SilentPlayer>(&audioTime); }};
    EngineScreenPlayer player{engine};
    ScriptedExport exporter;
    ScriptedPrompt prompt;
    FileReveal reveal;
    PanelSwitch desktopLyrics;
    LibraryScreen screen{fixture.library(), player, exporter, prompt, reveal};
    NowPlayingPanel panel{player, desktopLyrics};
};

}  // namespace

TEST_F(LibraryViewTest, SidebarSearchPlayAndDeleteDrivenByTheUser) {
    // Preconditions: the rescan found all four files, and the screen starts unfiltered.
    ASSERT_EQ(fixture.library().songs().size(), 4);
    ASSERT_EQ(screen.filtered().size(), 4);
    auto view = show();
    QQuickItem* sidebar = named(*view, "sidebarList");
    QQuickItem* songs = named(*view, "songList");
    ASSERT_TRUE(sidebar && songs);
    xserver::screenshot(QStringLiteral("library-view-all"), view->winId());

    // The artist entry lists that artist's songs.
    click(*view, rowItem(sidebar, screen.sidebar()->rowOf(LibraryFilter::artist(QStringLiteral("The Tides")))));
    // The filter changes only once the click has reached the view, so the test waits for it.
    ASSERT_TRUE(xserver::waitUntil([&] { return screen.filter() == LibraryFilter::artist(QStringLiteral("The Tides")); }));
    EXPECT_EQ(screen.filtered().size(), 2);
    settle();
    xserver::screenshot(QStringLiteral("library-view-sidebar-artist"), view->winId());

    // Back to all songs; a search typed into the field; Backspace there edits the text and deletes nothing.
    click(*view, rowItem(sidebar, screen.sidebar()->rowOf(LibraryFilter::all())));
    ASSERT_TRUE(xserver::waitUntil([&] { return screen.filtered().size() == 4; }));
    click(*view, rowItem(songs, 3));  // a selected song, which the keys in the search field must not delete
    ASSERT_TRUE(xserver::waitUntil([&] { return screen.selection().size() == 1; }));
    click(*view, named(*view, "searchField"));
    type(QStringLiteral("moonx"));
    ASSERT_TRUE(xserver::waitUntil([&] { return screen.search() == QStringLiteral("moonx"); }));
    // "moonx" matches no song.
    EXPECT_TRUE(screen.filtered().isEmpty());
    key(QStringLiteral("BackSpace"));
    ASSERT_TRUE(xserver::waitUntil([&] { return screen.search() == QStringLiteral("moon"); }));
    key(QStringLiteral("Home"));
    key(QStringLiteral("Delete"));
    // Home then Delete removes the leading "m", which shows these keys edited the field. "oon"
    // then matches only Moonlight Drive.
    ASSERT_TRUE(xserver::waitUntil([&] { return screen.search() == QStringLiteral("oon"); }));
    // No prompt means the Delete key in the field never reached the selected song.
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(fixture.library().songs().size(), 4);
    ASSERT_EQ(screen.filtered().size(), 1);
    EXPECT_EQ(screen.filtered().first().title, QStringLiteral("Moonlight Drive"));
    settle();
    xserver::screenshot(QStringLiteral("library-view-search"), view->winId());

    // A double click plays the song; the now-playing panel shows its cover and its lyrics.
    audioTime = 11;
    // audioTime was set to 11 beforehand, so the lyrics are already past the line at 0:10 when
    // playback starts.
    doubleClick(*view, rowItem(songs, 0));
    ASSERT_TRUE(xserver::waitUntil([&] { return engine.isPlaying() && engine.currentSong(); }));
    EXPECT_EQ(engine.currentSong()->title, QStringLiteral("Moonlight Drive"));
    EXPECT_EQ(named(*view, "panelTitle")->property("text").toString(), QStringLiteral("Moonlight Drive"));
    ASSERT_TRUE(xserver::waitUntil([&] { return panel.lyrics()->activeIndexOrMinusOne() == 2; }))
        << "the line of 0:10 is sung at 0:11";
    EXPECT_TRUE(named(*view, "panelLyrics")->isVisible());
    ASSERT_TRUE(xserver::waitUntil([&] { return named(*view, "panelArtwork")->property("showsCover").toBool(); }));
    settle();
    xserver::screenshot(QStringLiteral("library-view-playing"), view->winId());

    // The context menu of a row is a real popup menu, built for that row when it opens.
    pointer(*view, rowItem(songs, 0), {QStringLiteral("click"), QStringLiteral("3")});
    // The menu is a widget popup, not a QML item, so it is found through QApplication rather than
    // the view.
    ASSERT_TRUE(xserver::waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    QStringList entries;
    // Separators are skipped, so first and last are real actions.
    for (QAction* action : QApplication::activePopupWidget()->actions())
        if (!action->isSeparator()) entries << action->text();
    EXPECT_EQ(entries.first(), localized(QStringLiteral("common.play")));
    EXPECT_EQ(entries.last(), localized(QStringLiteral("common.delete")));
    settle();
    // Taken without a window id, since the popup is a window of its own.
    xserver::screenshot(QStringLiteral("library-view-context-menu"));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(xserver::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));

    // A new category from the sidebar's button, and a song put into it with the add-songs sheet.
    click(*view, named(*view, "clearSearchButton"));
    ASSERT_TRUE(xserver::waitUntil([&] { return screen.filtered().size() == 4; }));
    // The queued answer carries spaces; the check below expects the category name trimmed.
    prompt.texts.push_back(QStringLiteral("  Favourites "));
    const QList<SidebarModel::Entry>& sidebarEntries = screen.sidebar()->entries();
    // The categories header is the header entry of section 2; its row is its distance from the
    // start of the sidebar's entries.
    const auto header = std::find_if(sidebarEntries.begin(), sidebarEntries.end(), [](const SidebarModel::Entry& e) { return e.isHeader && e.section == 2; });
    QQuickItem* categoriesHeader = rowItem(sidebar, int(header - sidebarEntries.begin()));
    // The add button lives inside the header's delegate, so it is looked up there, not in the
    // whole view.
    click(*view, categoriesHeader->findChild<QQuickItem*>(QStringLiteral("addCategoryButton")));
    ASSERT_TRUE(xserver::waitUntil([&] { return fixture.library().categories() == QStringList{QStringLiteral("Favourites")}; }));
    click(*view, rowItem(sidebar, screen.sidebar()->rowOf(LibraryFilter::category(QStringLiteral("Favourites")))));
    ASSERT_TRUE(xserver::waitUntil([&] { return screen.showAddSongs(); }));
    click(*view, ready(shown(*view, "addSongsButton")));
    ASSERT_TRUE(xserver::waitUntil([&] { return screen.addSongsSheet() != nullptr; }));
    QQuickItem* candidates = nullptr;
    ASSERT_TRUE(xserver::waitUntil([&] { return (candidates = shown(*view, "sheetList")) && candidates->width() > 0; }));
    // The row is looked up by song id in the sheet's own row model, whose order need not match the
    // song list's.
    const int sunriseCandidate = screen.addSongsSheet()->rows()->rowOf(fixture.song(QStringLiteral("Sunrise")).id);
    click(*view, ready(rowItem(candidates, sunriseCandidate)));
    // Adding is allowed only once a candidate is selected.
    ASSERT_TRUE(xserver::waitUntil([&] { return screen.addSongsSheet()->canAdd(); }));
    settle();
    xserver::screenshot(QStringLiteral("library-view-add-songs-sheet"), view->winId());
    click(*view, ready(shown(*view, "sheetAdd")));
    ASSERT_TRUE(xserver::waitUntil([&] { return screen.addSongsSheet() == nullptr; }));
    // The category filter now shows just the one song added to it.
    ASSERT_TRUE(xserver::waitUntil([&] { return screen.filtered().size() == 1; }));
    EXPECT_EQ(fixture.song(QStringLiteral("Sunrise")).categories, QStringList{QStringLiteral("Favourites")});
    click(*view, rowItem(sidebar, screen.sidebar()->rowOf(LibraryFilter::all())));
    ASSERT_TRUE(xserver::waitUntil([&] { return screen.filtered().size() == 4; }));

    // Delete in the list (not the search field) moves the selected song to the Trash after the question.
    const int sunrise = screen.songs()->rowOf(fixture.song(QStringLiteral("Sunrise")).id);
    click(*view, rowItem(songs, sunrise));
    ASSERT_TRUE(xserver::waitUntil([&] { return screen.selection().size() == 1; }));
    // Answers yes to the deletion question that Delete in the list raises.
    prompt.confirms.push_back(true);
    key(QStringLiteral("Delete"));
    // The file leaves the library folder and lands in the fixture's trash, and the library drops
    // it.
    ASSERT_TRUE(xserver::waitUntil([&] { return !onDisk(QStringLiteral("Sunrise.flac")); }));
    EXPECT_TRUE(QFile::exists(fixture.trash() + QStringLiteral("/Sunrise.flac")));
    ASSERT_TRUE(xserver::waitUntil([&] { return fixture.library().songs().size() == 3; }));
    EXPECT_EQ(prompt.asked.size(), 2) << "the category's name and the deletion";
    EXPECT_TRUE(onDisk(QStringLiteral("Moonlight Drive.flac")));
}

TEST_F(LibraryViewTest, PlayerBarDrivesThePlayerAndShowsItsState) {
    AppState state;
    // The bar works on the same player as the fixture, with its own AppState.
    PlayerBar bar(player, state, desktopLyrics);
    auto view = makeView(QStringLiteral("Tundra.Screens"), QStringLiteral("PlayerBarView"),
                         {{QStringLiteral("bar"), QVariant::fromValue(&bar)}}, QSize(1100, 56),
                         [](QQmlEngine& engine) { ArtworkProvider::install(engine); });
    view->setPosition(40, 760);
    showAndWait(*view);
    EXPECT_FALSE(named(*view, "playButton")->property("enabled").toBool()) << "nothing loaded";
    EXPECT_FALSE(named(*view, "nextButton")->property("enabled").toBool()) << "empty queue";

    // The queue is the screen's filtered list, which holds all four songs.
    engine.play(fixture.song(QStringLiteral("月亮代表我的心")), screen.filtered());
    ASSERT_TRUE(xserver::waitUntil([&] { return named(*view, "playButton")->property("enabled").toBool(); }));
    EXPECT_EQ(named(*view, "barTitle")->property("text").toString(), QStringLiteral("月亮代表我的心"));

    // Playback starts from the call above, so this click pauses it.
    click(*view, named(*view, "playButton"));
    ASSERT_TRUE(xserver::waitUntil([&] { return !engine.isPlaying(); })) << "the button pauses";
    click(*view, named(*view, "shuffleButton"));
    ASSERT_TRUE(xserver::waitUntil([&] { return engine.shuffle(); }));
    click(*view, named(*view, "muteButton"));
    ASSERT_TRUE(xserver::waitUntil([&] { return engine.volume() == 0; })) << "the receiver is idle: the player's volume";
    // Muting leaves the remembered level at 0.8, which the second mute click restores.
    EXPECT_DOUBLE_EQ(bar.lastVolume(), 0.8);
    click(*view, named(*view, "desktopLyricsButton"));
    ASSERT_TRUE(xserver::waitUntil([&] { return desktopLyrics.visible; }));
    pointer(*view, named(*view, "barTitle"), {});  // the tooltip closes; in this short window it covers the buttons
    settle();
    xserver::screenshot(QStringLiteral("player-bar"), view->winId());
    click(*view, named(*view, "muteButton"));
    // Unmuting puts the remembered 0.8 back into the engine.
    ASSERT_TRUE(xserver::waitUntil([&] { return engine.volume() == 0.8; })) << engine.volume() << " muted " << bar.muted();
}
