/*
 * Tests the menus that edit the desktop lyrics settings. `DesktopLyricsMenu::fill` builds a full
 * menu from a settings object plus a hide callback. The fixture's `choose` builds such a menu,
 * finds an entry by its title and triggers it, and the tests then read the settings or build a new
 * menu to see the marks move. The quick menu gets show and hide callbacks and offers only the
 * entries that fit the current visibility and click-through state. Helpers find entries by their
 * visible text, so the titles here must match the menu's labels exactly.
 */
#include "playback/lyrics/DesktopLyricsMenu.h"
#include "playback/lyrics/DesktopLyricsSettings.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QMenu>
#include <QSettings>

#include "support/FreshPreferences.h"

#include <gtest/gtest.h>

namespace {

// Only actions that carry a submenu match. A miss records a non-fatal failure and returns null, so
// callers must check before they dereference.
QMenu* submenu(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions())
        if (action->menu() && action->text() == title) return action->menu();
    ADD_FAILURE() << "no submenu " << title.toStdString();
    return nullptr;
}

// Matches the first action with this text, whether it is a command, a switch or a submenu.
QAction* entry(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions())
        if (action->text() == title) return action;
    ADD_FAILURE() << "no entry " << title.toStdString();
    return nullptr;
}

// Separators become "---" so the order of groups can be compared as a plain list.
QStringList titles(const QMenu& menu) {
    QStringList result;
    for (QAction* action : menu.actions()) result << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return result;
}

// The options that carry the menu's mark.
QStringList selected(const QMenu& menu) {
    QStringList result;
    for (QAction* action : menu.actions())
        if (action->isChecked()) result << action->text();
    return result;
}

// Members are built in order of declaration: `preferences` comes first, so `settings` reads from
// the fresh preferences.
class DesktopLyricsMenuTest : public ::testing::Test {
protected:
    // Builds the panel's menu for the current settings and chooses one entry of it.
    void choose(const QString& submenuTitle, const QString& title) {
        // The menu lives only inside this call; the action is triggered while it still exists, and
        // every later check reads the settings or builds a new menu.
        QMenu menu;
        DesktopLyricsMenu::fill(menu, settings, [this] { ++hides; });
        QMenu* within = submenuTitle.isEmpty() ? &menu : submenu(menu, submenuTitle);
        ASSERT_TRUE(within);
        QAction* action = entry(*within, title);
        ASSERT_TRUE(action);
        action->trigger();
    }

    FreshPreferences preferences;
    DesktopLyricsSettings settings;
    // Counts calls to the hide callback passed by `choose` and by the quick menu.
    int hides = 0;
};

}  // namespace

TEST_F(DesktopLyricsMenuTest, EntriesInOrder) {
    QMenu menu;
    // An empty hide callback is enough here because no entry is triggered.
    DesktopLyricsMenu::fill(menu, settings, {});
    EXPECT_EQ(titles(menu), (QStringList{"Lines", "Font Size", "Color", "Opacity", "---", "Show Song Info", "Show Background",
                                         "Lock Position", "Click-Through", "---", "Hide Desktop Lyrics"}));
    EXPECT_EQ(titles(*submenu(menu, "Font Size")), (QStringList{"Larger", "Smaller", "Default"}));
    EXPECT_EQ(titles(*submenu(menu, "Opacity")), (QStringList{"100%", "85%", "70%", "50%"}));
    EXPECT_EQ(titles(*submenu(menu, "Color")), (QStringList{"White", "Yellow", "Green", "Blue", "Pink", "Orange", "Red"}));
    EXPECT_EQ(titles(*submenu(menu, "Lines")).size(), 10);
    // With default settings of 2 lines, only "2 lines" carries the mark.
    EXPECT_EQ(selected(*submenu(menu, "Lines")), QStringList{"2 lines"});
    EXPECT_TRUE(entry(menu, "Show Song Info")->isChecked());
    EXPECT_FALSE(entry(menu, "Click-Through")->isChecked());
}

// Lines, colour and opacity are each one choice of several: radio marks in the column of marks, one
// exclusive group per submenu; the switches are check marks of their own; the commands carry none.
TEST_F(DesktopLyricsMenuTest, OptionsAreExclusiveChoicesAndSwitchesAreChecks) {
    QMenu menu;
    DesktopLyricsMenu::fill(menu, settings, {});
    for (const char* title : {"Lines", "Color", "Opacity"}) {
        SCOPED_TRACE(title);
        QMenu* options = submenu(menu, QString::fromUtf8(title));
        ASSERT_TRUE(options);
        // The first action's group is taken as the group for the whole submenu; the loop then
        // checks that every entry shares it.
        QActionGroup* group = options->actions().first()->actionGroup();
        ASSERT_TRUE(group);
        EXPECT_TRUE(group->isExclusive());
        for (QAction* action : options->actions()) {
            EXPECT_TRUE(action->isCheckable()) << action->text().toStdString();
            EXPECT_EQ(action->actionGroup(), group) << action->text().toStdString();
        }
        EXPECT_EQ(selected(*options).size(), 1);
    }
    // The font size entries step or reset a value, so none of them is checkable.
    for (QAction* action : submenu(menu, "Font Size")->actions()) EXPECT_FALSE(action->isCheckable());
    for (const char* title : {"Show Song Info", "Show Background", "Lock Position", "Click-Through"}) {
        QAction* toggle = entry(menu, QString::fromUtf8(title));
        EXPECT_TRUE(toggle->isCheckable()) << title;
        EXPECT_EQ(toggle->actionGroup(), nullptr) << title;
    }
    EXPECT_FALSE(entry(menu, "Hide Desktop Lyrics")->isCheckable());

    // Choosing another option moves the mark in the menu built next.
    choose(QStringLiteral("Lines"), QStringLiteral("5 lines"));
    QMenu again;
    DesktopLyricsMenu::fill(again, settings, {});
    EXPECT_EQ(selected(*submenu(again, "Lines")), QStringList{"5 lines"});
}

// Larger and Smaller clamp to the range 20 to 72 only when the step would cross a bound. From 100,
// which is already above it, Larger jumps to 72, while Smaller steps down to 96. Default sets 34.
TEST_F(DesktopLyricsMenuTest, FontSizeStepsStayWithinTheirBounds) {
    const struct {
        double from;
        const char* entry;
        double to;
    } cases[] = {
        {70, "Larger", 72}, {72, "Larger", 72}, {22, "Smaller", 20}, {20, "Smaller", 20},
        {100, "Larger", 72}, {100, "Smaller", 96}, {50, "Default", 34},
    };
    for (const auto& c : cases) {
        settings.setFontSize(c.from);
        choose(QStringLiteral("Font Size"), QString::fromUtf8(c.entry));
        EXPECT_EQ(settings.fontSize(), c.to) << c.from << " " << c.entry;
    }
}

// Marks come from exact equality between the stored value and an entry's value, so a value that
// has no entry marks nothing.
TEST_F(DesktopLyricsMenuTest, SelectionIsExactEquality) {
    const auto selectedIn = [this](const char* title) {
        QMenu menu;
        DesktopLyricsMenu::fill(menu, settings, {});
        return selected(*submenu(menu, QString::fromUtf8(title)));
    };
    // 12 lies outside the ten line entries, so no line entry is marked.
    settings.setLineCount(12);
    EXPECT_TRUE(selectedIn("Lines").isEmpty());
    settings.setOpacity(0.85);
    EXPECT_EQ(selectedIn("Opacity"), QStringList{"85%"});
    // 0.8 lies between the 85% and 70% entries and is not rounded to either.
    settings.setOpacity(0.8);
    EXPECT_TRUE(selectedIn("Opacity").isEmpty());
    settings.setColorHex(QStringLiteral("#FFD84D"));
    EXPECT_EQ(selectedIn("Color"), QStringList{"Yellow"});
    // The comparison is on the text: the same colour in lower case, or without the hash, matches
    // no palette entry.
    settings.setColorHex(QStringLiteral("#ffd84d"));
    EXPECT_TRUE(selectedIn("Color").isEmpty());
    settings.setColorHex(QStringLiteral("FFD84D"));
    EXPECT_TRUE(selectedIn("Color").isEmpty());
}

TEST_F(DesktopLyricsMenuTest, EntriesChangeTheSettings) {
    choose(QStringLiteral("Lines"), QStringLiteral("4 lines"));
    EXPECT_EQ(settings.lineCount(), 4);
    choose(QStringLiteral("Color"), QStringLiteral("Green"));
    // The palette's hex text is stored as it is, upper case and with the hash.
    EXPECT_EQ(settings.colorHex(), QStringLiteral("#4DE38A"));
    choose(QStringLiteral("Opacity"), QStringLiteral("70%"));
    EXPECT_EQ(settings.opacity(), 0.7);
    // An empty submenu title makes `choose` look in the top-level menu.
    choose(QString(), QStringLiteral("Show Song Info"));
    EXPECT_FALSE(settings.showSongInfo());
    choose(QString(), QStringLiteral("Show Song Info"));
    EXPECT_TRUE(settings.showSongInfo());
    choose(QString(), QStringLiteral("Show Background"));
    EXPECT_FALSE(settings.showBackground());
    choose(QString(), QStringLiteral("Lock Position"));
    EXPECT_TRUE(settings.lockPosition());
    choose(QString(), QStringLiteral("Click-Through"));
    EXPECT_TRUE(settings.clickThrough());
    EXPECT_EQ(hides, 0);
    choose(QString(), QStringLiteral("Hide Desktop Lyrics"));
    EXPECT_EQ(hides, 1);
    // Stored at once.
    EXPECT_EQ(QSettings().value(QStringLiteral("desktopLyrics.opacity")).toDouble(), 0.7);
}

// 0.125 gives 12.5, which rounds away from zero to 13%.
TEST_F(DesktopLyricsMenuTest, OpacityLabelsRoundHalvesAwayFromZero) {
    EXPECT_EQ(DesktopLyricsMenu::opacityLabel(1.0), QStringLiteral("100%"));
    EXPECT_EQ(DesktopLyricsMenu::opacityLabel(0.85), QStringLiteral("85%"));
    EXPECT_EQ(DesktopLyricsMenu::opacityLabel(0.125), QStringLiteral("13%"));
    EXPECT_EQ(DesktopLyricsMenu::opacityLabel(0.5), QStringLiteral("50%"));
}

TEST_F(DesktopLyricsMenuTest, QuickMenuOffersTheWayOutOfClickThroughAndShowOrHide) {
    int shows = 0;
    // Each call builds a new quick menu from the current settings. The returned pointer keeps it
    // alive until the end of the full expression in which an entry is triggered.
    const auto quick = [&] {
        auto menu = std::make_unique<QMenu>();
        DesktopLyricsQuickMenu::fill(*menu, settings, [&shows] { ++shows; }, [this] { ++hides; });
        return menu;
    };
    // Settings start hidden, so the only entry offered is the one to show the panel.
    EXPECT_EQ(titles(*quick()), QStringList{"Show Desktop Lyrics"});
    entry(*quick(), "Show Desktop Lyrics")->trigger();
    EXPECT_EQ(shows, 1);

    // Once the panel is visible with click-through on, the menu offers a way to turn click-through
    // off, along with hiding.
    settings.setVisible(true);
    settings.setClickThrough(true);
    EXPECT_EQ(titles(*quick()), (QStringList{"Turn Off Click-Through", "Hide Desktop Lyrics"}));
    entry(*quick(), "Turn Off Click-Through")->trigger();
    EXPECT_FALSE(settings.clickThrough());
    entry(*quick(), "Hide Desktop Lyrics")->trigger();
    EXPECT_EQ(hides, 1);
}
