/*
 * GUI tests that drive the shell window's menus and Qt's dialogs with the mouse and keys, then
 * check what reaches the screen through X screenshots. inkRuns turns one row of a screenshot into
 * runs of drawn columns. expectOneColumnOfMarks uses those runs to tell marks from titles, and
 * differing compares two pictures pixel by pixel. inPicture and rowsOf map scene or menu
 * coordinates into screenshot pixels so that both sides meet. Dialog checks queue a zero-delay
 * timer before the blocking call that opens the dialog, so the timer runs inside the dialog's own
 * event loop, inspects the dialog and then closes it. Several tests switch the shared
 * LanguageManager and set it back to English at the end.
 */
#include "ShellWindow.h"

#include "app/AboutBox.h"
#include "app/AppIdentity.h"
#include "app/QtTranslations.h"
#include "app/WidgetLook.h"
#include "core/Localized.h"
#include "playback/lyrics/DesktopLyricsMenu.h"
#include "playback/lyrics/DesktopLyricsSettings.h"
#include "screens/library/dialogs/ImportFileDialog.h"
#include "screens/library/dialogs/ImportFilter.h"
#include "support/FreshPreferences.h"
#include "support/TempHome.h"
#include "support/ViewHarness.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QQuickItem>
#include <QTimer>
#include <QTreeView>
#include <QFile>
#include <QLibraryInfo>
#include <QSettings>


#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using Language = LanguageManager::AppLanguage;

// --- Pixels of a screenshot ---------------------------------------------------------------------

// The columns of a row of a screenshot that hold something drawn, as runs from left to right; a gap of
// a few pixels (between letters, after a space) does not end a run.
struct Run {
    // First drawn column of the run; end is the last, and a single drawn column gives start ==
    // end.
    int start;
    int end;  // inclusive
};

// Shrinks the row by 3 pixels left and right and 2 pixels top and bottom to keep the menu's frame
// out. A column counts as ink if any pixel in it differs from the background. Runs are then merged
// across small gaps.
std::vector<Run> inkRuns(const QImage& image, const QRect& row) {
    const QRect inside = row.intersected(image.rect()).adjusted(3, 2, -3, -2);  // not the menu's frame
    // The background is read from one pixel just inside the left edge at mid height, so that pixel
    // must not be drawn on.
    const QColor background = image.pixelColor(inside.left() + 1, inside.center().y());
    const auto ink = [&](int x) {
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // The colour distance is the sum of the channel differences and must exceed 90. For
            // example, (240,240,240) against (150,240,240) gives exactly 90, which is still
            // background.
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) > 90)
                return true;
        }
        return false;
    };
    std::vector<Run> runs;
    for (int x = inside.left(); x <= inside.right(); ++x) {
        if (!ink(x)) continue;
        // A gap of up to 3 blank columns joins the runs. Ink at 11 and then at 15 gives 15-11=4
        // and extends the run, while ink at 20 after 15 gives 5 and starts a new run.
        if (!runs.empty() && x - runs.back().end <= 4)
            runs.back().end = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

// One row of a menu on the screen: where it is and whether it carries a mark.
struct MenuRow {
    QString title;
    QRect rect;  // in the screenshot's pixels
    // Whether the row is expected to show a mark, compared later against what was actually drawn.
    bool marked;
};

// The marks stand in one column left of the titles, and every title starts at the same place.
void expectOneColumnOfMarks(const QImage& image, const std::vector<MenuRow>& rows) {
    ASSERT_FALSE(image.isNull());
    // For unmarked rows the first run is the title itself, so their starts give the title column.
    std::vector<int> plainStarts;
    for (const MenuRow& row : rows) {
        const std::vector<Run> runs = inkRuns(image, row.rect);
        ASSERT_FALSE(runs.empty()) << row.title.toStdString();
        if (!row.marked) plainStarts.push_back(runs.front().start);
    }
    // At least one unmarked row is needed, otherwise there is no title column to measure against.
    ASSERT_FALSE(plainStarts.empty());
    const auto [low, high] = std::minmax_element(plainStarts.begin(), plainStarts.end());
    // Titles without a mark may start within 4 pixels of one another. The leftmost start is taken
    // as the title column.
    EXPECT_LE(*high - *low, 4) << "the titles without a mark start in one column";
    const int titles = *low;
    for (const MenuRow& row : rows) {
        const std::vector<Run> runs = inkRuns(image, row.rect);
        // A row has a mark before its title when its first run ends more than 3 pixels left of the
        // title column. With titles at 40, a first run ending at 36 counts as a mark, one ending
        // at 37 does not.
        const bool markBefore = runs.front().end < titles - 3;
        std::string seen;
        for (const Run& run : runs) seen += " " + std::to_string(run.start) + "-" + std::to_string(run.end);
        EXPECT_EQ(markBefore, row.marked) << row.title.toStdString() << ": a mark left of the titles at " << titles
                                          << "; drawn:" << seen;
        // The title is the first run that starts no more than 3 pixels left of the title column.
        // It must begin within 4 pixels of that column, including in marked rows.
        const auto title = std::find_if(runs.begin(), runs.end(), [&](const Run& run) { return run.start >= titles - 3; });
        ASSERT_NE(title, runs.end()) << row.title.toStdString();
        EXPECT_LE(std::abs(title->start - titles), 4) << row.title.toStdString() << " starts where the others do";
    }
}

// How many pixels of the rectangle differ between two pictures of the same window, as a fraction.
double differing(const QImage& a, const QImage& b, const QRect& rect) {
    // Compares raw pixel values exactly, so any change in colour counts. Both images must cover
    // the rectangle.
    int differ = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++differ;
    return double(differ) / (rect.width() * rect.height());
}

// The rectangle of an item of the window in the pixels of a picture of the window.
QRect inPicture(const ShellWindow& shell, const QImage& image, QQuickItem* item) {
    // The horizontal ratio of picture to window serves as the scale for both axes. A 1500-pixel
    // picture of a 1000-wide window gives 1.5.
    const double scale = double(image.width()) / shell.window()->width();
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Each coordinate is truncated to whole pixels after scaling.
    return QRect(int(scene.x() * scale), int(scene.y() * scale), int(scene.width() * scale), int(scene.height() * scale));
}

// --- The Edit menu --------------------------------------------------------------------------------

// Opens the Edit menu with the mouse and clicks one of its entries, as a user does.
void chooseFromEditMenu(const ShellWindow& shell, const QString& command) {
    // Title index 1 is the menu whose entries undo, cut, copy, paste and select all are picked by
    // name below.
    shell.clickTitle(1);
    ASSERT_TRUE(waitUntil([&] { return shell.menuOpen(1); }));
    QQuickItem* entry = shell.entry(command);
    ASSERT_TRUE(entry);
    // The entry may become enabled only after the menu opens, so this waits instead of checking
    // once.
    ASSERT_TRUE(waitUntil([&] { return entry->isEnabled(); })) << command.toStdString() << " is enabled";
    shell.click(entry);
    // Waiting for the menu to close lets the next step see the state that the command left behind.
    ASSERT_TRUE(waitUntil([&] { return !shell.menuOpen(1); }));
}

TEST(EditMenu, ActsOnTheSearchFieldWhenOpenedWithTheMouse) {
    TempHome home;
    ShellWindow shell(Language::english, AppState::MainTab::library);
    QQuickItem* search = nullptr;
    // The lookup runs inside the wait, so search is only set once the field exists.
    ASSERT_TRUE(waitUntil([&] { return (search = shell.named(QStringLiteral("searchField"))) != nullptr; }));
    shell.click(search);
    ASSERT_TRUE(waitUntil([&] { return search->hasActiveFocus(); }));
    shell.type(QStringLiteral("moon"));
    ASSERT_TRUE(waitUntil([&] { return search->property("text").toString() == "moon"; }));

    // Every entry that the field takes is enabled while the menu is open.
    shell.clickTitle(1);
    ASSERT_TRUE(waitUntil([&] { return shell.menuOpen(1); }));
    // Each command gets its own wait, and a failure names the command.
    for (const char* command : {"undo", "cut", "copy", "paste", "selectAll"})
        EXPECT_TRUE(waitUntil([&] { return shell.entry(QString::fromLatin1(command))->isEnabled(); })) << command;
    ASSERT_TRUE(waitUntilStill(*shell.window()));
    xserver::screenshot(QStringLiteral("edit-menu-on-search-field"), shell.id());
    // Escape closes the menu without picking anything, so the real choices below start from a
    // closed menu.
    shell.key("Escape");
    ASSERT_TRUE(waitUntil([&] { return !shell.menuOpen(1); }));

    chooseFromEditMenu(shell, QStringLiteral("selectAll"));
    // The field must also hold active focus again after the menu closes, or typed keys would go
    // elsewhere.
    EXPECT_TRUE(waitUntil([&] { return search->property("selectedText").toString() == "moon"; }));
    EXPECT_TRUE(waitUntil([&] { return search->hasActiveFocus(); })) << "the field has the keys again";

    // Clearing first means a "moon" found on the clipboard can only come from the copy.
    QGuiApplication::clipboard()->clear();
    chooseFromEditMenu(shell, QStringLiteral("copy"));
    EXPECT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == "moon"; }));

    chooseFromEditMenu(shell, QStringLiteral("cut"));
    EXPECT_TRUE(waitUntil([&] { return search->property("text").toString().isEmpty(); }));
    // The cut empties the field yet leaves the copied text in place.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "moon");

    chooseFromEditMenu(shell, QStringLiteral("paste"));
    // Two pastes into the emptied field append twice, giving the doubled word.
    chooseFromEditMenu(shell, QStringLiteral("paste"));
    EXPECT_TRUE(waitUntil([&] { return search->property("text").toString() == "moonmoon"; }));
}

// --- A menu closes before its dialog opens ----------------------------------------------------------

TEST(MenuBeforeDialog, TheMenuIsGoneFromTheScreenWhenItsDialogShows) {
    TempHome home;
    ShellWindow shell(Language::english);
    ASSERT_TRUE(waitUntilStill(*shell.window()));
    // A reference picture with no menu open. Both the open-menu picture and the one taken under
    // the dialog are compared against it.
    const QImage closed = xserver::stillImage(shell.id());
    ASSERT_FALSE(closed.isNull());
    struct Seen {
        // Defaults to true, so a handler that never runs fails the check below. Each loop resets
        // it with seen = {}.
        bool menuShownAtDialog = true;
        QImage screen;
    };
    Seen seen;
    // The dialog looks at the screen under the main window once it is up, then closes.
    const auto dialog = [&](const std::function<void()>& open) {
        return [&, open] {
            seen.menuShownAtDialog = shell.menuOpen(0);
            QTimer::singleShot(0, [&] {
                waitUntil([] { return QApplication::activeModalWidget() && QApplication::activeModalWidget()->windowHandle() &&
                                      QApplication::activeModalWidget()->windowHandle()->isExposed(); });
                QWidget* box = QApplication::activeModalWidget();
                // If no modal widget appeared, screen stays null and the wait on it below fails.
                if (!box) return;
                seen.screen = xserver::stillImage(shell.id());
                box->close();
            });
            open();
        };
    };
    // Both handlers on the shell are replaced, so the About box and the message box open through
    // the wrapper.
    shell.about = dialog([] { AboutBox::show(); });
    shell.checkForUpdates = dialog([] { QMessageBox::information(nullptr, QStringLiteral("Updates"), QStringLiteral("None.")); });

    for (const char* command : {"about", "checkForUpdates"}) {
        SCOPED_TRACE(command);
        seen = {};
        shell.clickTitle(0);
        ASSERT_TRUE(waitUntil([&] { return shell.menuOpen(0); }));
        ASSERT_TRUE(waitUntilStill(*shell.window()));
        const QImage open = xserver::stillImage(shell.id(), closed);
        // Where the menu's entries are drawn.
        QRect menu;
        // The union of the three entries' rectangles marks where the menu is drawn. It starts from
        // a null QRect.
        for (const char* entry : {"about", "checkForUpdates", "quit"})
            menu |= inPicture(shell, open, shell.entry(QString::fromLatin1(entry)));
        // More than 20% changed pixels proves the open menu is visible, which gives the later
        // under-2% check its meaning.
        ASSERT_GT(differing(open, closed, menu), 0.2) << "the open menu is on the screen";
        shell.click(shell.entry(QString::fromLatin1(command)));
        ASSERT_TRUE(waitUntil([&] { return !seen.screen.isNull(); }));
        EXPECT_FALSE(seen.menuShownAtDialog);
        EXPECT_LT(differing(seen.screen, closed, menu), 0.02) << "the menu is gone from the screen under the dialog";
        // The next command must not begin until this dialog has closed.
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    }
}

// --- Marks in menus ------------------------------------------------------------------------------

TEST(MenuMarks, TheLanguagesAreRadioChoicesInOneColumn) {
    TempHome home;
    for (Language language : {Language::english, Language::german, Language::chinese}) {
        SCOPED_TRACE(LanguageManager::rawValue(language).toStdString());
        ShellWindow shell(language);
        shell.clickTitle(0);
        ASSERT_TRUE(waitUntil([&] { return shell.menuOpen(0); }));
        // Item 3 of the first menu carries the submenu, read from its subMenu property.
        QQuickItem* languageEntry = shell.itemOf(shell.menuAt(0), 3);
        auto* languages = languageEntry->property("subMenu").value<QObject*>();
        ASSERT_TRUE(languages);
        shell.click(languageEntry);
        ASSERT_TRUE(waitUntil([&] { return languages->property("visible").toBool(); }));
        ASSERT_TRUE(waitUntilStill(*shell.window()));
        const QImage image = xserver::stillImage(shell.id());
        xserver::screenshot(QStringLiteral("main-menu-languages-") + LanguageManager::rawValue(language), shell.id());
        std::vector<MenuRow> rows;
        const int count = languages->property("count").toInt();
        // The languages submenu lists 12 entries.
        ASSERT_EQ(count, 12);
        for (int i = 0; i < count; ++i) {
            QQuickItem* item = shell.itemOf(languages, i);
            rows.push_back({item->property("text").toString(), inPicture(shell, image, item), item->property("checked").toBool()});
            auto* mark = item->property("indicator").value<QQuickItem*>();
            ASSERT_TRUE(mark);
            EXPECT_TRUE(mark->property("radio").toBool()) << "an exclusive choice has a radio mark";
        }
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const MenuRow& row) { return row.marked; }), 1);
        // Expects the rows to be in the same order as LanguageManager::allCases(), so the row at
        // the chosen language's index must be the checked one.
        EXPECT_TRUE(rows[std::size_t(std::find(LanguageManager::allCases().begin(), LanguageManager::allCases().end(), language) -
                                 LanguageManager::allCases().begin())]
                        .marked)
            << "the language chosen";
        expectOneColumnOfMarks(image, rows);
        // The first Escape closes the submenu and the second closes the menu, so the next language
        // starts clean.
        shell.key("Escape");
        shell.key("Escape");
    }
}

// A popup menu on the screen, away from the pointer, and what it shows there once it stands still.
QImage shownMenu(QMenu& menu, const QString& name) {
    // Pops up at a fixed point far from the pointer, which the calling test moves to 1400,880, so
    // no row is drawn hovered.
    menu.popup(QPoint(200, 200));
    EXPECT_TRUE(waitUntil([&] { return menu.windowHandle() && menu.windowHandle()->isExposed(); }));
    const QImage image = xserver::stillImage(menu.winId());
    xserver::screenshot(name, menu.winId());
    return image;
}

// Skips separators and scales each action's geometry into the picture. A checkable action outside
// any group counts as marked whether checked or not; one inside a group counts only when checked.
std::vector<MenuRow> rowsOf(const QMenu& menu, const QImage& image) {
    const double scale = double(image.width()) / menu.width();
    std::vector<MenuRow> rows;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        const QRect r = menu.actionGeometry(action);
        const bool marked = action->isCheckable() && (action->isChecked() || !action->actionGroup());
        rows.push_back({action->text(), QRect(int(r.x() * scale), int(r.y() * scale), int(r.width() * scale), int(r.height() * scale)),
                        marked});
    }
    return rows;
}

TEST(MenuMarks, TheDesktopLyricsMenusKeepTheirMarksInOneColumn) {
    TempHome home;
    FreshPreferences preferences;
    WidgetLook::apply();
    DesktopLyricsSettings settings;
    // Moves the pointer aside with xdotool before any menu opens.
    xserver::output(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1400"), QStringLiteral("880")});
    for (Language language : {Language::english, Language::german, Language::chinese}) {
        LanguageManager::shared().setPreferredLanguage(language);
        const QString code = LanguageManager::rawValue(language);
        SCOPED_TRACE(code.toStdString());
        QMenu menu;
        // Builds the menu afresh for each language, so its titles follow the language just set.
        DesktopLyricsMenu::fill(menu, settings, {});
        const QImage top = shownMenu(menu, QStringLiteral("desktop-lyrics-menu-") + code);
        expectOneColumnOfMarks(top, rowsOf(menu, top));
        // The top menu is closed before each submenu pops up on its own at the same point.
        menu.close();
        int index = 0;
        for (QAction* action : menu.actions()) {
            if (!action->menu()) continue;
            QMenu& submenu = *action->menu();
            // Submenus are numbered from 1 in the screenshot names.
            const QImage image = shownMenu(submenu, QStringLiteral("desktop-lyrics-menu-%1-%2").arg(code).arg(++index));
            SCOPED_TRACE(action->text().toStdString());
            expectOneColumnOfMarks(image, rowsOf(submenu, image));
            submenu.close();
        }
    }
    // The language is shared state, so it is set back to English for later tests.
    LanguageManager::shared().setPreferredLanguage(Language::english);
}

// --- The window's title --------------------------------------------------------------------------

TEST(WindowTitle, FollowsALiveLanguageSwitch) {
    TempHome home;
    AppIdentity identity;
    ShellWindow shell(Language::english);
    // Reads the title through the X property and removes the double quotes around its value.
    const auto title = [&] { return xserver::property(shell.id(), QStringLiteral("_NET_WM_NAME")).remove(QLatin1Char('"')); };
    EXPECT_EQ(title(), "Tundra Music");
    // Chosen in the menu, as a user does.
    shell.clickTitle(0);
    ASSERT_TRUE(waitUntil([&] { return shell.menuOpen(0); }));
    // The same item 3 opens the languages submenu, whose entries are found by their language code.
    shell.click(shell.itemOf(shell.menuAt(0), 3));
    QQuickItem* chinese = shell.entry(QStringLiteral("language:zh-Hans"));
    ASSERT_TRUE(chinese);
    ASSERT_TRUE(waitUntil([&] { return chinese->isVisible(); }));
    shell.click(chinese);
    EXPECT_TRUE(waitUntil([&] { return title() == "苔原音乐"; })) << title().toStdString();
    // This switch goes straight through LanguageManager, and the expected title comes from
    // localized() rather than a fixed string.
    LanguageManager::shared().setPreferredLanguage(Language::german);
    EXPECT_TRUE(waitUntil([&] { return title() == localized(QStringLiteral("app.name")); })) << title().toStdString();
    LanguageManager::shared().setPreferredLanguage(Language::english);
    EXPECT_TRUE(waitUntil([&] { return title() == "Tundra Music"; })) << title().toStdString();
}

// --- Qt's own dialogs ----------------------------------------------------------------------------

QString withoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

// The texts a user reads in Qt's file dialog.
struct DialogTexts {
    QString lookIn, fileName, fileType, dateModified;
    QStringList buttons;
};

// Looks up Qt's dialog children by their object names; a missing label gives an empty string. The
// header of column 3 of the tree's model is read as the date column. Button texts lose their & and
// are sorted so their order on screen does not matter.
DialogTexts textsOf(QFileDialog& dialog) {
    DialogTexts texts;
    const auto label = [&](const char* name) {
        auto* l = dialog.findChild<QLabel*>(QLatin1String(name));
        return l ? withoutMnemonic(l->text()) : QString();
    };
    texts.lookIn = label("lookInLabel");
    texts.fileName = label("fileNameLabel");
    texts.fileType = label("fileTypeLabel");
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        texts.dateModified = view->model()->headerData(3, Qt::Horizontal).toString();
    if (auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        for (QAbstractButton* button : box->buttons()) texts.buttons << withoutMnemonic(button->text());
    texts.buttons.sort();
    return texts;
}

// The files the dialog lists in its folder, sorted.
QStringList listed(QFileDialog& dialog) {
    // Lists only the rows directly under the view's root index, and returns an empty list when
    // there is no tree view.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view) return {};
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    names.sort();
    return names;
}

// Runs `answer` on the first modal dialog that shows, once it is on the screen.
void whenDialogShows(std::function<void(QFileDialog&)> answer) {
    // Must be called before the blocking call that opens the dialog. The zero-delay timer then
    // runs inside the modal loop, waits until the dialog is exposed, runs answer and rejects the
    // dialog, so the blocking call returns. Any other modal widget is reported as a failure and
    // closed.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        waitUntil([] { return QApplication::activeModalWidget() && QApplication::activeModalWidget()->windowHandle() &&
                              QApplication::activeModalWidget()->windowHandle()->isExposed(); });
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no file dialog";
            if (QApplication::activeModalWidget()) QApplication::activeModalWidget()->close();
            return;
        }
        answer(*dialog);
        dialog->reject();
    });
}

TEST(QtDialogs, TheImportDialogSpeaksTheUiLanguageAndMatchesExtensionsInAnyCase) {
    TempHome home;
    QtTranslations translations;
    const QString folder = home.musicDir() + QStringLiteral("/Import");
    // Four files with mixed-case extensions, one of them not music, so the listing shows which
    // ones the filter lets through.
    for (const char* name : {"SONG.MP3", "b.flac", "c.Flac", "notes.txt"}) writeFile(folder + QLatin1Char('/') + QLatin1String(name), "x");
    // Saved as the last folder so the dialog opens on it.
    QSettings().setValue(QLatin1String(ImportFileDialog::lastFolderKey), folder);

    LanguageManager::shared().setPreferredLanguage(Language::german);
    // Switching to German loads Qt's German catalogue at once.
    EXPECT_EQ(translations.loadedFile(), "qtbase_de");
    DialogTexts german, chinese;
    QStringList files;
    QString filterLine;
    whenDialogShows([&](QFileDialog& dialog) {
        // A QTreeView child exists only in Qt's widget-based dialog.
        EXPECT_TRUE(dialog.findChild<QTreeView*>()) << "Qt's own dialog, not the desktop's";
        // The folder is listed asynchronously, so this waits for at least 3 entries before reading
        // them.
        waitUntil([&] { return listed(dialog).size() >= 3; });
        files = listed(dialog);
        if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) filterLine = types->currentText();
        german = textsOf(dialog);
        xserver::stillImage(dialog.winId());
        xserver::screenshot(QStringLiteral("import-dialog-de"), dialog.winId());
        // A change of language while it is open reaches it too.
        LanguageManager::shared().setPreferredLanguage(Language::chinese);
        // Switching the language from inside the open dialog must retranslate it; the wait ends
        // when the label text changes.
        waitUntil([&] { return textsOf(dialog).lookIn != german.lookIn; });
        chinese = textsOf(dialog);
        xserver::stillImage(dialog.winId());
        xserver::screenshot(QStringLiteral("import-dialog-zh"), dialog.winId());
    });
    // Blocks until the callback rejects the dialog, so all captured texts are filled in by the
    // checks below.
    ImportFileDialog::choose(localized(QStringLiteral("library.import_panel_message")), ImportFilter::nameFilters());

    EXPECT_EQ(german.lookIn, "Suchen in:");
    EXPECT_EQ(german.fileName, "Dateiname:");
    EXPECT_EQ(german.fileType, "Dateien des Typs:");
    EXPECT_EQ(german.dateModified, "Änderungsdatum");
    EXPECT_EQ(german.buttons, QStringList({"Abbrechen", "Öffnen"}));
    EXPECT_EQ(chinese.lookIn, "查找范围：");
    EXPECT_EQ(chinese.buttons, QStringList({"取消", "打开"}));
    EXPECT_EQ(translations.loadedFile(), "qtbase_zh_CN");
    EXPECT_EQ(chinese.dateModified, "修改日期");

    // Every extension once on the file-type line, matched in any case.
    EXPECT_EQ(files, QStringList({"SONG.MP3", "b.flac", "c.Flac"}));
    // The filter line must name each extension once, in lower case only. The listing above still
    // shows upper- and mixed-case files.
    EXPECT_EQ(filterLine.count(QStringLiteral("*.flac")), 1) << filterLine.toStdString();
    EXPECT_FALSE(filterLine.contains(QStringLiteral("*.FLAC"))) << filterLine.toStdString();

    LanguageManager::shared().setPreferredLanguage(Language::english);
    // English loads no Qt catalogue, so the loaded file name is empty.
    EXPECT_EQ(translations.loadedFile(), "");
}

TEST(QtDialogs, CatalogueNamesOfTheUiLanguages) {
    const struct {
        const char* code;
        const char* catalogue;
    } cases[] = {{"en", ""}, {"zh-Hans", "zh_CN"}, {"zh-Hant", "zh_TW"}, {"pt", "pt_BR"}, {"de", "de"}, {"ja", "ja"}, {"ru", "ru"}};
    // English maps to an empty catalogue name. Some codes map to a region-specific catalogue.
    for (const auto& c : cases) EXPECT_EQ(QtTranslations::catalogueLanguage(QString::fromLatin1(c.code)), c.catalogue) << c.code;
    // Debian's package has Qt's translation of every UI language but English.
    for (const char* code : {"zh-Hans", "zh-Hant", "ja", "ko", "fr", "de", "it", "es", "pt", "ru"}) {
        // Builds the qtbase_<catalogue>.qm path inside Qt's translations directory for each code.
        const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_") +
                             QtTranslations::catalogueLanguage(QString::fromLatin1(code)) + QStringLiteral(".qm");
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    }
}

}  // namespace
