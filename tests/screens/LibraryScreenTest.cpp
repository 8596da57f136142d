/*
 * Drives the library screen against a five-song fixture library, a player engine over fake file
 * playback, and scripted export and prompt doubles. It covers the toolbar, selection under search,
 * delete, the sidebar, export, the add-songs sheet, import and the song context menu. The screen
 * is built on first use, so a test can add categories or files before the library is read, and a
 * model tester watches its song list. Prompts are answered from queued confirms and texts and
 * recorded as strings whose kind and parts are joined by '|'; most checks compare those strings.
 * Library work finishes asynchronously, so results are awaited with waitUntil.
 */
#include "support/QtPrinting.h"
#include "screens/library/LibraryScreen.h"

#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "desktop/FileReveal.h"
#include "library/MusicLibrary.h"
#include "playback/engine/PlayerEngine.h"
#include "screens/library/SongContextMenu.h"
#include "support/FakeAudioFilePlayer.h"
#include "support/LibraryFixture.h"
#include "support/PrivateMounts.h"
#include "support/ScreenDoubles.h"
#include "support/WaitUntil.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Display titles in list order, so lists can be compared by name.
QStringList titles(const QList<Song>& songs) {
    QStringList result;
    for (const Song& s : songs) result.append(s.displayTitle());
    return result;
}

class LibraryScreenTest : public ::testing::Test {
protected:
    // The five songs cover the sidebar's cases: one without an artist, one without an album, one
    // under Recordings, two sharing an artist and two sharing an album.
    void SetUp() override {
        fixture.addFile("a.flac", "Alpha", "Anna", "First");
        fixture.addFile("b.flac", "Bravo", "", "First");
        fixture.addFile("c.mp3", "Charlie", "Carl", "");
        fixture.addFile("Recordings/d.flac", "Delta", "Dora", "Live");
        fixture.addFile("e.flac", "Echo", "Anna", "Second");
    }

    // Creates the player, the screen and the model tester once and reuses them. After a test
    // resets screen_, the next call replaces the player through emplace and builds a new screen.
    LibraryScreen& screen() {
        if (!screen_) {
            fixture.library();
            player.emplace(fixture.library(), files.player());  // on the library the test has filled
            screen_ = std::make_unique<LibraryScreen>(fixture.library(), *player, exporter, prompt, reveal);
            // Fatal reporting makes any breach of the item-model contract by the song list end the
            // test at once.
            tester_ = std::make_unique<QAbstractItemModelTester>(screen_->songs(),
                                                                 QAbstractItemModelTester::FailureReportingMode::Fatal);
        }
        return *screen_;
    }

    // Searches the current, filtered list by display title; a title that is not listed records a
    // failure and gives -1.
    int row(const QString& title) {
        for (int r = 0; r < screen().songs()->count(); ++r)
            if (screen().songs()->songAt(r).displayTitle() == title) return r;
        ADD_FAILURE() << "not listed: " << title.toStdString();
        return -1;
    }

    // A plain click on the first name replaces the selection, and control-clicks add the rest.
    void select(const QStringList& names) {
        screen().clickRow(row(names.first()), Qt::NoModifier);
        for (const QString& name : names.mid(1)) screen().clickRow(row(name), Qt::ControlModifier);
    }

    QStringList listed() { return titles(screen().filtered()); }

    // Waits until the song asked for is in: the player reads its file's extras on a worker.
    void settle() { ASSERT_TRUE(waitUntil([&] { return !player->isLoading(); })); }

    LibraryFixture fixture;
    FakeOpener files;
    std::optional<PlayerEngine> player;
    ScriptedExport exporter;
    ScriptedPrompt prompt;
    QStringList openedFolders;
    // Folders the reveal opens are collected in openedFolders by the callback, which the reveal
    // test reads back.
    FileReveal reveal{QDBusConnection(QStringLiteral("none")), [this](const QString& f) { openedFolders << f; }};
    // tester_ is declared after screen_, so it is destroyed first, while the screen's model still
    // exists; tests that reset both by hand keep the same order.
    std::unique_ptr<LibraryScreen> screen_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(LibraryScreenTest, ToolbarFollowsFilterSelectionAndExport) {
    fixture.library().addCategory("Calm");
    // Expected toolbar per filter and selection: add-songs only under a category, move-to-local
    // only under recordings, import only under local, and selection actions only with a selection;
    // no filter shows none of them.
    struct Case {
        std::optional<LibraryFilter> filter;
        bool selected;
        bool addSongs, moveToLocal, selectionActions, import;
    } cases[] = {
        {LibraryFilter::all(), false, false, false, false, false},
        {std::nullopt, false, false, false, false, false},
        {LibraryFilter::all(), true, false, false, true, false},
        {LibraryFilter::local(), false, false, false, false, true},
        {LibraryFilter::recorded(), false, false, true, false, false},
        {LibraryFilter::recorded(), true, false, true, true, false},
        {LibraryFilter::category("Calm"), false, true, false, false, false},
        {LibraryFilter::artist("Anna"), true, false, false, true, false},
    };
    for (const Case& c : cases) {
        screen().setFilter(c.filter);
        // Each case starts from a cleared selection so earlier clicks do not carry over; a
        // selected case clicks row 0.
        screen().clearSelection();
        if (c.selected) screen().clickRow(0, Qt::NoModifier);
        const std::string what = (c.filter ? c.filter->title() : QStringLiteral("none")).toStdString();
        EXPECT_EQ(screen().toolbar()->showAddSongs(), c.addSongs) << what;
        EXPECT_EQ(screen().toolbar()->showMoveToLocal(), c.moveToLocal) << what;
        EXPECT_EQ(screen().toolbar()->showSelectionActions(), c.selectionActions) << what;
        EXPECT_EQ(screen().toolbar()->showImport(), c.import) << what;
    }
    EXPECT_TRUE(screen().toolbar()->exportEnabled());
    // The toolbar learns of the running export only through the signal, so it is emitted by hand
    // after setting the flag.
    exporter.running = true;
    Q_EMIT exporter.isRunningChanged();
    EXPECT_FALSE(screen().toolbar()->exportEnabled());
}

TEST_F(LibraryScreenTest, MoveToLocalIsOfferedOnlyWhileRecordingsExist) {
    screen().setFilter(LibraryFilter::recorded());
    EXPECT_TRUE(screen().toolbar()->showMoveToLocal());
    // The move is asynchronous: the filter switches to local once it is done, and d.flac then sits
    // at the library root.
    screen().moveRecordingsToLocal();
    ASSERT_TRUE(waitUntil([&] { return screen().filter() == LibraryFilter::local(); }));
    EXPECT_TRUE(QFileInfo::exists(fixture.root() + "/d.flac"));
    // Nothing left to move: the filter stays where it is.
    screen().setFilter(LibraryFilter::recorded());
    EXPECT_FALSE(screen().toolbar()->showMoveToLocal());
    screen().moveRecordingsToLocal();
    // The library answers in the order it was asked: once a move asked after the screen's has been
    // answered, the screen has had its answer.
    bool moved = false;
    fixture.library().moveRecordingsToLocal([&](int) { moved = true; });
    ASSERT_TRUE(waitUntil([&] { return moved; }));
    // By now the screen's own move has been answered and left the filter on recordings.
    EXPECT_EQ(screen().filter(), LibraryFilter::recorded());
}

TEST_F(LibraryScreenTest, SelectionHiddenBySearchCountsButIsNotActedOn) {
    select({"Alpha", "Bravo", "Charlie"});
    // The count takes the selection size and the number listed: 3 of 5, then 3 of 1 under the
    // search.
    EXPECT_EQ(screen().countText(), localized("library.selected_count", 3, 5));
    screen().setSearch("alpha");
    EXPECT_EQ(listed(), QStringList({"Alpha"}));
    EXPECT_EQ(screen().countText(), localized("library.selected_count", 3, 1));
    EXPECT_TRUE(screen().toolbar()->showSelectionActions());
    // Actions work on the listed part of the selection only; the count still includes the hidden
    // songs.
    EXPECT_EQ(titles(screen().selectedSongs()), QStringList({"Alpha"}));

    // Delete asks about the one listed song; cancelling keeps songs and selection.
    prompt.confirms = {false};
    screen().deleteSelected();
    ASSERT_EQ(prompt.asked.size(), 1);
    // With one listed target the confirmation title names it as artist and title.
    EXPECT_TRUE(prompt.asked[0].startsWith("confirm|" + localized("library.delete_confirm_title", "Anna - Alpha")));
    // A declined delete leaves all three selected, hidden ones included.
    EXPECT_EQ(screen().selection().size(), 3);

    // All selected songs hidden: delete and export do nothing, sharing reports that nothing can be shared.
    screen().setSearch("echo");
    prompt.asked.clear();
    screen().deleteSelected();
    screen().exportSelected();
    EXPECT_TRUE(prompt.asked.isEmpty());
    EXPECT_TRUE(exporter.started.isEmpty());
    // Sharing reports through an alert instead of doing nothing silently.
    screen().shareSelected(false);
    EXPECT_EQ(prompt.asked, QStringList({"alert|" + localized("library.airdrop_error_title") + "|" +
                                         localized("library.airdrop_error_message")}));

    screen().setSearch({});
    EXPECT_EQ(screen().countText(), localized("library.selected_count", 3, 5));
    screen().clearSelection();
    // Without a selection the count text gives only the total.
    EXPECT_EQ(screen().countText(), localized("library.song_count", 5));
}

TEST_F(LibraryScreenTest, ConfirmedDeleteGoesToTheTrashAndLeavesTheSelection) {
    select({"Alpha", "Charlie", "Echo"});
    screen().setSearch("l");  // Alpha, Charlie (Carl), Delta: Echo is hidden
    ASSERT_FALSE(listed().contains("Echo"));
    prompt.confirms = {true};
    screen().deleteSelected();
    ASSERT_EQ(prompt.asked.size(), 1);
    // Two listed targets get the plural title with a count of 2; the hidden Echo is not counted.
    EXPECT_EQ(prompt.asked[0], "confirm|" + localized("library.delete_confirm_title_multiple", 2) + "|" +
                                   localized("library.delete_confirm_message") + "|" + localized("common.delete"));
    ASSERT_TRUE(waitUntil([&] { return !listed().contains("Alpha") && !listed().contains("Charlie"); }));
    EXPECT_EQ(screen().selection().size(), 1);  // Echo, hidden, stays selected
    EXPECT_FALSE(QFileInfo::exists(fixture.root() + "/a.flac"));
    // Deleted files move into the fixture's trash folder.
    EXPECT_TRUE(QFileInfo::exists(fixture.trash() + "/a.flac"));
    EXPECT_TRUE(QFileInfo::exists(fixture.trash() + "/c.mp3"));
}

// Songs whose files a read-only library folder keeps stay listed, and the user is told why.
TEST_F(LibraryScreenTest, ADeleteTheFolderRefusesKeepsTheSongsAndSaysWhy) {
    if (!PrivateMounts::available()) GTEST_SKIP() << "a read-only mount needs root and unshare";
    if (!PrivateMounts::here()) return;
    screen();
    // The screen is built before the library root is made read-only.
    ASSERT_TRUE(PrivateMounts::makeReadOnly(fixture.root()));
    // One song gets a titled alert with the reason and then the kept note. Several songs get one
    // "name: reason" line each, a blank line, and the kept note.
    const struct {
        QStringList songs;
        QString title;
        QString message;
    } cases[] = {
        {{"Alpha"}, localized("library.delete_failed_title", "Anna - Alpha"),
         localized("library.delete_failed_read_only") + "\n" + localized("library.delete_failed_kept")},
        {{"Alpha", "Charlie"}, localized("library.delete_failed_title_multiple"),
         "Anna - Alpha: " + localized("library.delete_failed_read_only") + "\nCarl - Charlie: " +
             localized("library.delete_failed_read_only") + "\n\n" + localized("library.delete_failed_kept")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.songs.join(", ").toStdString());
        prompt.asked.clear();
        select(c.songs);
        prompt.confirms = {true};
        screen().deleteSelected();
        // Two prompts are expected, the confirmation and then the failure alert, which arrives
        // after the refused delete.
        ASSERT_TRUE(waitUntil([&] { return prompt.asked.size() == 2; }));
        EXPECT_EQ(prompt.asked[1], "alert|" + c.title + "|" + c.message);
        // All five songs are still listed, so none were dropped for files that stayed.
        EXPECT_EQ(listed(), QStringList({"Alpha", "Bravo", "Charlie", "Delta", "Echo"}));
    }
}

TEST_F(LibraryScreenTest, SidebarCategoriesFlowsAndTheDeletedSelectedCategory) {
    QAbstractItemModelTester sidebarTester(screen().sidebar(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The answers are used in order: the three newCategory calls take the first three, and the
    // rename takes "Quiet".
    prompt.texts = {QString("  Calm  "), std::nullopt, QString("Calm"), QString("Quiet")};
    screen().sidebar()->newCategory();   // trimmed by the library
    screen().sidebar()->newCategory();   // cancelled
    screen().sidebar()->newCategory();   // a duplicate adds nothing
    EXPECT_EQ(fixture.library().categories(), QStringList({"Calm"}));
    // The last field is the prefilled text: empty for a new category and the old name for a
    // rename.
    EXPECT_EQ(prompt.asked[0], "text|" + localized("library.new_category_title") + "||");

    const int calmRow = screen().sidebar()->rowOf(LibraryFilter::category("Calm"));
    ASSERT_GE(calmRow, 0);
    screen().sidebar()->selectRow(calmRow);
    EXPECT_TRUE(screen().sidebar()->data(screen().sidebar()->index(calmRow), SidebarModel::isSelectedRole).toBool());
    // The list follows library changes under the selected category without a new selection.
    fixture.library().addToCategory("Calm", {fixture.song("Alpha").id});
    EXPECT_EQ(listed(), QStringList({"Alpha"}));

    screen().sidebar()->renameCategory("Calm");
    EXPECT_EQ(prompt.asked.last(), "text|" + localized("library.rename_category") + "||Calm");
    EXPECT_EQ(fixture.library().categories(), QStringList({"Quiet"}));
    // The filter stays on the old name: nothing listed, the title still says it.
    EXPECT_EQ(screen().title(), "Calm");
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(screen().emptyText(), localized("library.no_match"));

    screen().sidebar()->selectRow(screen().sidebar()->rowOf(LibraryFilter::category("Quiet")));
    EXPECT_EQ(listed(), QStringList({"Alpha"}));
    // Deleting a category removes only the category; all five songs stay in the library.
    screen().sidebar()->deleteCategory("Quiet");
    EXPECT_EQ(screen().title(), "Quiet");
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(fixture.library().songs().size(), 5);
    EXPECT_EQ(screen().sidebar()->rowOf(LibraryFilter::category("Quiet")), -1);

    // Clearing the sidebar's selection returns the screen to all songs.
    screen().sidebar()->clearSelection();
    EXPECT_EQ(screen().title(), localized("library.filter_all"));
    EXPECT_EQ(listed().size(), 5);
}

// A category's menu in the sidebar is a real popup menu; an entry chosen after its screen has gone does
// nothing.
TEST_F(LibraryScreenTest, CategoryMenuActsOnItsCategoryWhileTheScreenLasts) {
    fixture.library().addCategory("Calm");
    fixture.library().addCategory("Quiet");
    const auto popup = [&](const QString& category) {
        screen().sidebar()->popupCategoryMenu(category, QPointF(10, 10));
        // The menu is opened as a popup, so it is found as the application's active popup widget.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_NE(menu, nullptr);
        QStringList texts;
        if (menu)
            for (const QAction* action : menu->actions()) texts << action->text();
        EXPECT_EQ(texts, QStringList({localized("library.rename_category_menu"), localized("library.delete_category")}));
        return menu;
    };

    QMenu* menu = popup("Calm");
    ASSERT_NE(menu, nullptr);
    prompt.texts = {QString("Still")};
    // Triggering the entry runs its action; the menu is closed by hand afterwards.
    menu->actions().at(0)->trigger();
    menu->close();
    EXPECT_EQ(prompt.asked.last(), "text|" + localized("library.rename_category") + "||Calm");
    EXPECT_EQ(fixture.library().categories(), QStringList({"Still", "Quiet"}));

    menu = popup("Quiet");
    ASSERT_NE(menu, nullptr);
    menu->actions().at(1)->trigger();
    menu->close();
    EXPECT_EQ(fixture.library().categories(), QStringList({"Still"}));

    menu = popup("Still");
    ASSERT_NE(menu, nullptr);
    // The tester goes before the screen it watches. The menu outlives the screen, and its delete
    // entry must then have no effect.
    tester_.reset();
    screen_.reset();
    menu->actions().at(1)->trigger();
    menu->close();
    EXPECT_EQ(fixture.library().categories(), QStringList({"Still"}));
}

TEST_F(LibraryScreenTest, SidebarListsSectionsArtistsAndAlbums) {
    QStringList rows;
    const SidebarModel& sidebar = *screen().sidebar();
    for (int r = 0; r < sidebar.rowCount(); ++r) {
        const QModelIndex i = sidebar.index(r);
        // Each row is encoded as "#" for a header, then the title, then " +" where the row offers
        // a new category.
        rows << (sidebar.data(i, SidebarModel::isHeaderRole).toBool() ? "#" : "") +
                    sidebar.data(i, SidebarModel::titleRole).toString() +
                    (sidebar.data(i, SidebarModel::offersNewCategoryRole).toBool() ? " +" : "");
    }
    // Fixed entries come first, then the category header with no categories under it, then artists
    // and albums sorted with the unknown entry last.
    EXPECT_EQ(rows, QStringList({"#" + localized("library.section_title"), localized("library.filter_all"),
                                 localized("library.filter_local"), localized("library.filter_recorded"),
                                 "#" + localized("library.custom_categories") + " +",
                                 "#" + localized("library.section_artists"),
                                 "Anna", "Carl", "Dora", localized("library.unknown_artist"),
                                 "#" + localized("library.section_albums"), "First", "Live", "Second",
                                 localized("library.unknown_album")}));
    screen().sidebar()->selectRow(screen().sidebar()->rowOf(LibraryFilter::artist(localized("library.unknown_artist"))));
    // The unknown-artist entry selects songs without an artist, here Bravo alone.
    EXPECT_EQ(listed(), QStringList({"Bravo"}));

    // In another language the unknown entries and the fixed titles follow.
    LanguageManager& languages = LanguageManager::shared();
    const auto before = languages.preferredLanguage();
    languages.setPreferredLanguage(LanguageManager::AppLanguage::german);
    // The row is looked up by the German name, so the unknown entry must follow the language
    // change.
    const int unknownRow = screen().sidebar()->rowOf(LibraryFilter::artist(localized("library.unknown_artist")));
    EXPECT_GE(unknownRow, 0);
    EXPECT_EQ(sidebar.data(sidebar.index(1), SidebarModel::titleRole).toString(), localized("library.filter_all"));
    screen().sidebar()->selectRow(unknownRow);
    EXPECT_EQ(listed(), QStringList({"Bravo"}));
    // The language manager is shared, so the earlier preference is restored for later tests.
    languages.setPreferredLanguage(before);
}

TEST_F(LibraryScreenTest, DoubleClickPlaysTheSearchResultAsQueue) {
    select({"Alpha", "Charlie"});
    screen().setSearch("anna");
    // The search "anna" lists the two songs by that artist; Charlie stays selected though hidden.
    ASSERT_EQ(listed(), QStringList({"Alpha", "Echo"}));
    screen().activateRow(row("Echo"));
    settle();
    ASSERT_TRUE(player->currentSong());
    EXPECT_EQ(player->currentSong()->displayTitle(), "Echo");
    // The queue is the listed result in list order, not a temporary one.
    EXPECT_EQ(titles(player->queue()), QStringList({"Alpha", "Echo"}));
    EXPECT_FALSE(player->isTemporaryQueue());
    // Activating a row collapses the selection to that song, hidden selections included.
    EXPECT_EQ(screen().selection(), QSet<QUuid>({fixture.song("Echo").id}));
    const QModelIndex echo = screen().songs()->index(row("Echo"));
    // The playing row shows the speaker symbol and is the only one selected.
    EXPECT_EQ(echo.data(SongListModel::statusSymbolRole).toString(), "speaker.wave.2.fill");
    EXPECT_TRUE(echo.data(SongListModel::isSelectedRole).toBool());
}

TEST_F(LibraryScreenTest, EmptyStatesAndEmptyLibrary) {
    screen().setSearch("zzz");
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(screen().emptyText(), localized("library.no_match"));
    // An empty library (every song deleted; a folder merely emptied keeps its songs): the sidebar
    // keeps its headers.
    fixture.library().deleteSongs(fixture.library().songs());
    ASSERT_TRUE(waitUntil([&] { return fixture.library().songs().isEmpty(); }));
    EXPECT_EQ(screen().emptyText(), localized("library.empty_library"));
    EXPECT_EQ(screen().sidebar()->rowCount(), 7);  // four headers, the three fixed entries

    // A library still reading its index at launch is not called empty.
    MusicLibrary loading(fixture.root());
    // A second screen on a library that has not started yet reads the same player and doubles.
    LibraryScreen fresh(loading, *player, exporter, prompt, reveal);
    QSignalSpy told(&fresh, &LibraryScreen::listChanged);
    loading.start();
    // While the library is still scanning, the empty text stays blank.
    EXPECT_EQ(fresh.emptyText(), QString());
    ASSERT_TRUE(waitUntil([&] { return !loading.isScanning(); }));
    EXPECT_EQ(fresh.emptyText(), localized("library.empty_library"));
    // listChanged is emitted exactly twice over the scan.
    EXPECT_EQ(told.count(), 2);
    // The library is shut down before it goes out of scope.
    loading.shutdown();
}

TEST_F(LibraryScreenTest, ExportAsksStartsAndTheSheetClearsTheSummaryWhenItGoes) {
    select({"Alpha", "Bravo"});
    // The first confirm is declined and leaves no sheet and no run; the second is accepted.
    prompt.confirms = {false, true};
    screen().exportSelected();
    EXPECT_FALSE(screen().showingSyncSheet());
    EXPECT_TRUE(exporter.started.isEmpty());
    screen().exportSelected();
    // The confirmation carries the number of songs, 2, and its own button text.
    EXPECT_EQ(prompt.asked.last(), "confirm|" + localized("library.sync_confirm_title") + "|" +
                                       localized("library.sync_confirm_message", 2) + "|" +
                                       localized("library.sync_to_apple_music"));
    ASSERT_TRUE(screen().showingSyncSheet());
    ASSERT_EQ(exporter.started.size(), 1);
    EXPECT_EQ(titles(exporter.started[0]), QStringList({"Alpha", "Bravo"}));
    EXPECT_EQ(exporter.root, fixture.library().libraryRoot());

    // While it runs, the action does nothing and asks nothing.
    prompt.asked.clear();
    screen().exportSelected();
    EXPECT_TRUE(prompt.asked.isEmpty());

    MusicExport::Summary done;
    done.succeeded = 2;
    done.syncedIDs = {fixture.song("Alpha").id, fixture.song("Bravo").id};
    // The summary lists both songs as synced, as a finished run would.
    exporter.finish(done);
    // Closing the sheet hides it and has the exporter clear its summary, once.
    screen().exportSheet()->close();
    EXPECT_FALSE(screen().showingSyncSheet());
    EXPECT_EQ(exporter.clears, 1);
    EXPECT_FALSE(exporter.summary());

    // A screen rebuilt while its sheet is up dismisses the sheet the same way.
    prompt.confirms = {true};
    // The running flag is reset so export is allowed again. Destroying the screen with the sheet
    // up clears a second time.
    exporter.running = false;
    screen().exportSelected();
    tester_.reset();
    screen_.reset();
    EXPECT_EQ(exporter.clears, 2);
}

TEST_F(LibraryScreenTest, AddSongsSheetAddsTheChosenSongsToTheCategory) {
    fixture.library().addCategory("Calm");
    fixture.library().addToCategory("Calm", {fixture.song("Alpha").id});
    screen().openAddSongs();
    EXPECT_FALSE(screen().showingAddSheet());  // only under a category
    screen().setFilter(LibraryFilter::category("Calm"));
    screen().openAddSongs();
    ASSERT_TRUE(screen().showingAddSheet());
    AddSongsSheet& sheet = *screen().addSongsSheet();
    // Candidates are the songs not yet in the category, so Alpha is left out.
    EXPECT_EQ(titles(sheet.matched()), QStringList({"Bravo", "Charlie", "Delta", "Echo"}));
    EXPECT_EQ(sheet.title(), localized("library.add_to_category_title", "Calm"));
    // Nothing is checked yet, so nothing can be added.
    EXPECT_FALSE(sheet.canAdd());

    sheet.toggleRow(0, false);
    // Toggling row 2 with the flag set takes in the rows from the last toggled one, so Bravo,
    // Charlie and Delta make three.
    sheet.toggleRow(2, true);
    EXPECT_EQ(sheet.countText(), localized("library.selected_count_simple", 3));
    // The search is trimmed and matched without regard to case.
    sheet.setSearch("  carl ");
    EXPECT_EQ(titles(sheet.matched()), QStringList({"Charlie"}));
    EXPECT_EQ(sheet.countText(), localized("library.selected_count_simple", 3));  // hidden ones count
    sheet.toggleRow(0, false);  // Charlie out
    sheet.add();
    // Adding closes the sheet; Bravo and Delta join Alpha, and Charlie, unchecked, does not.
    EXPECT_FALSE(screen().showingAddSheet());
    EXPECT_EQ(listed(), QStringList({"Alpha", "Bravo", "Delta"}));
}

TEST_F(LibraryScreenTest, AddSongsSheetSearchAndEmptyTexts) {
    fixture.library().addCategory("All");
    QSet<QUuid> every;
    for (const Song& s : fixture.library().songs()) every.insert(s.id);
    fixture.library().addToCategory("All", every);
    // A sheet with no candidates says that every song is already in the category.
    AddSongsSheet none("All", {});
    EXPECT_EQ(none.emptyText(), localized("library.all_songs_in_category"));

    AddSongsSheet sheet("All", fixture.library().songs());
    struct Case {
        QString search;
        QStringList matched;
    } cases[] = {
        {"   ", {"Alpha", "Bravo", "Charlie", "Delta", "Echo"}},
        {"FIRST", {"Alpha", "Bravo"}},  // album
        {"dora", {"Delta"}},            // artist
        {"mp3", {}},                    // the file name only stands in for a missing title
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        sheet.setSearch(c.search);
        EXPECT_EQ(titles(sheet.matched()), c.matched) << c.search.toStdString();
    }
    // The last search left nothing matched, so the empty text is the no-match one.
    EXPECT_EQ(sheet.emptyText(), localized("library.no_match"));
    sheet.cancel();
}

TEST_F(LibraryScreenTest, ImportCopiesTheChosenFiles) {
    fixture.addFile("../outside/new.flac", "New", "Nina", "");
    // The local file outside the library is copied in under its own name; the remote URL adds
    // nothing.
    screen().importFiles({QUrl::fromLocalFile(QFileInfo(fixture.root() + "/../outside/new.flac").absoluteFilePath()),
                          QUrl("https://example.invalid/x.mp3")});
    ASSERT_TRUE(waitUntil([&] { return listed().size() == 6; }));
    EXPECT_TRUE(QFileInfo::exists(fixture.root() + "/new.flac"));
}

TEST_F(LibraryScreenTest, ContextMenuTargetsAndTexts) {
    fixture.library().addCategory("Calm");
    select({"Alpha", "Charlie", "Echo"});
    screen().setSearch("");

    struct Case {
        QString clicked;
        QStringList targets;
        QString play, del;
    } cases[] = {
        {"Bravo", {"Bravo"}, localized("common.play"), localized("common.delete")},  // unselected row: itself
        {"Charlie", {"Alpha", "Charlie", "Echo"}, localized("library.play_selected", 3),
         localized("library.delete_selected", 3)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SongContextMenu> menu(screen().contextMenu(row(c.clicked)));
        EXPECT_EQ(titles(menu->targets()), c.targets) << c.clicked.toStdString();
        EXPECT_EQ(menu->playText(), c.play);
        EXPECT_EQ(menu->deleteText(), c.del);
        EXPECT_FALSE(menu->showQueueItem());  // the queue is not temporary
        EXPECT_TRUE(menu->exportEnabled());
        EXPECT_EQ(screen().selection().size(), 3);  // opening never changes the selection
    }

    // A search that hides Echo: the targets are the listed selected songs.
    screen().setSearch("l");
    std::unique_ptr<SongContextMenu> menu(screen().contextMenu(row("Alpha")));
    // Echo, hidden by the search, drops out of the targets though it stays selected.
    EXPECT_EQ(titles(menu->targets()), QStringList({"Alpha", "Charlie"}));

    exporter.running = true;
    // The menu reads the export state when it is created, so no signal is needed here.
    std::unique_ptr<SongContextMenu> whileExporting(screen().contextMenu(row("Alpha")));
    EXPECT_FALSE(whileExporting->exportEnabled());
}

TEST_F(LibraryScreenTest, ContextMenuPlaysAndEditsTheTemporaryQueue) {
    select({"Alpha", "Charlie", "Echo"});
    // Several targets play as a temporary queue of the targets, starting at the clicked one.
    std::unique_ptr<SongContextMenu>(screen().contextMenu(row("Charlie")))->play();
    settle();
    EXPECT_TRUE(player->isTemporaryQueue());
    EXPECT_EQ(player->currentSong()->displayTitle(), "Charlie");
    EXPECT_EQ(titles(player->queue()), QStringList({"Alpha", "Charlie", "Echo"}));
    EXPECT_EQ(screen().selection().size(), 3);
    // Queued rows are marked in the list; Bravo, not a target, is not.
    EXPECT_TRUE(screen().songs()->index(row("Echo")).data(SongListModel::isQueuedRole).toBool());
    EXPECT_FALSE(screen().songs()->index(row("Bravo")).data(SongListModel::isQueuedRole).toBool());

    struct Case {
        QStringList selection;
        QString clicked;
        QString text;
        QStringList queueAfter;
    } cases[] = {
        {{"Alpha", "Echo"}, "Alpha", localized("library.move_out_of_playlist"), {"Charlie"}},
        {{"Bravo", "Charlie", "Delta"}, "Bravo", localized("library.add_to_playlist"), {"Charlie", "Bravo", "Delta"}},
        {{"Alpha"}, "Alpha", localized("library.add_to_playlist"), {"Charlie", "Bravo", "Delta", "Alpha"}},
        {{"Bravo", "Alpha"}, "Alpha", localized("library.move_out_of_playlist"), {"Charlie", "Delta"}},
    };
    for (const Case& c : cases) {
        select(c.selection);
        std::unique_ptr<SongContextMenu> menu(screen().contextMenu(row(c.clicked)));
        ASSERT_TRUE(menu->showQueueItem());
        EXPECT_EQ(menu->queueText(), c.text) << c.clicked.toStdString();
        menu->toggleQueue();
        EXPECT_EQ(titles(player->queue()), c.queueAfter) << c.clicked.toStdString();
        // Editing the queue never changes the playing song.
        EXPECT_EQ(player->currentSong()->displayTitle(), "Charlie");
    }

    // A single target plays like a double click: it alone is selected, the list is the queue.
    select({"Alpha", "Bravo"});
    std::unique_ptr<SongContextMenu>(screen().contextMenu(row("Delta")))->play();
    settle();
    EXPECT_FALSE(player->isTemporaryQueue());
    // All five listed songs make up the queue.
    EXPECT_EQ(titles(player->queue()).size(), 5);
    EXPECT_EQ(screen().selection(), QSet<QUuid>({fixture.song("Delta").id}));
}

TEST_F(LibraryScreenTest, ContextMenuCategories) {
    {
        select({"Alpha"});
        std::unique_ptr<SongContextMenu> menu(screen().contextMenu(row("Alpha")));
        // With no categories the menu gives only a hint.
        EXPECT_EQ(menu->noCategoriesHint(), localized("library.no_categories_hint"));
        EXPECT_TRUE(menu->categories().isEmpty());
    }
    fixture.library().addCategory("Calm");
    fixture.library().addCategory("Party");
    fixture.library().addToCategory("Calm", {fixture.song("Alpha").id});
    select({"Alpha", "Bravo"});
    std::unique_ptr<SongContextMenu> menu(screen().contextMenu(row("Alpha")));
    EXPECT_TRUE(menu->noCategoriesHint().isEmpty());
    ASSERT_EQ(menu->categories().size(), 2);
    // A category carried by only one of the two targets is shown unchecked.
    EXPECT_EQ(menu->categories()[0].text, localized("library.category_unchecked", "Calm"));  // one of two carries it
    menu->toggleCategory("Calm");  // each flips on its own
    EXPECT_EQ(fixture.song("Alpha").categories, QStringList());
    EXPECT_EQ(fixture.song("Bravo").categories, QStringList({"Calm"}));

    // The answers are used in order: a blank name adds nothing, a cancel adds nothing, "  Party "
    // is trimmed to the existing category and puts both targets in it, and "\tNew\n" creates New
    // and puts both in it.
    prompt.texts = {QString(" \n "), std::nullopt, QString("  Party "), QString("\tNew\n")};
    for (int i = 0; i < 4; ++i) std::unique_ptr<SongContextMenu>(screen().contextMenu(row("Alpha")))->newCategory();
    EXPECT_EQ(fixture.library().categories(), QStringList({"Calm", "Party", "New"}));
    EXPECT_EQ(fixture.song("Alpha").categories, QStringList({"Party", "New"}));
    EXPECT_EQ(fixture.song("Bravo").categories, QStringList({"Calm", "Party", "New"}));
    // With Bravo as the only target, the category it carries is shown checked.
    std::unique_ptr<SongContextMenu> checked(screen().contextMenu(row("Bravo")));
    EXPECT_EQ(checked->categories()[1].text, localized("library.category_checked", "Party"));
    EXPECT_TRUE(checked->categories()[1].checked);
}

TEST_F(LibraryScreenTest, ContextMenuRevealsTheTargetsFiles) {
    select({"Alpha", "Delta"});
    QFile::remove(fixture.root() + "/a.flac");  // a missing file is still shown
    std::unique_ptr<SongContextMenu>(screen().contextMenu(row("Delta")))->reveal();
    // One folder per target, in order, from the song's place in the library: the root for Alpha
    // even with its file gone, and Recordings for Delta.
    EXPECT_EQ(openedFolders, QStringList({fixture.library().libraryRoot(), fixture.library().libraryRoot() + "/Recordings"}));
}

}  // namespace
