/*
 * Checks MainMenu on three levels: the plain menu tree that build returns for the preferred
 * language, the width a menu needs for its entries, and a live MainMenu whose menus() map list,
 * trigger commands and rebuilt signal are driven through LanguageManager's shared instance.
 * Language changes go through that shared instance, so the fixture puts English back after each
 * test. Some commands run at once and others only on a later event-loop turn, which the tests wait
 * for with waitUntil.
 */
#include "app/MainMenu.h"

#include "core/LanguageManager.h"
#include "support/WaitUntil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Language = LanguageManager::AppLanguage;
using Kind = MainMenu::Item::Kind;

struct Row {
    QString title;  // "-" for a separator
    QString command;
    QString shortcut;
};

// Flattens a menu to comparable rows; a separator's title is replaced by "-" so it can be matched
// in the tables.
std::vector<Row> rows(const MainMenu::Menu& menu) {
    std::vector<Row> out;
    for (const MainMenu::Item& item : menu.items)
        out.push_back({item.kind == Kind::separator ? QStringLiteral("-") : item.title, item.command, item.shortcut});
    return out;
}

// The size is asserted first so the index loop never reads past either vector; each mismatch
// reports its index.
void expectRows(const MainMenu::Menu& menu, const std::vector<Row>& expected) {
    const std::vector<Row> actual = rows(menu);
    ASSERT_EQ(actual.size(), expected.size()) << menu.title.toStdString();
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].title, expected[i].title) << i;
        EXPECT_EQ(actual[i].command, expected[i].command) << i;
        EXPECT_EQ(actual[i].shortcut, expected[i].shortcut) << i;
    }
}

class MainMenuTest : public ::testing::Test {
protected:
    // Runs after every test of the fixture, so a test that switched to German leaves the shared
    // manager in English for the next one.
    ~MainMenuTest() override { LanguageManager::shared().setPreferredLanguage(Language::english); }
};

TEST_F(MainMenuTest, ItemsAndShortcutsInEnglishAndGerman) {
    struct Case {
        Language language;
        std::vector<QString> menus;
        std::vector<Row> app, edit, window;
    };
    const Case cases[] = {
        {Language::english,
         {"Tundra Music", "Edit", "Window"},
         {{"About Tundra Music", "about", ""}, {"Check for Updates…", "checkForUpdates", ""}, {"-", "", ""},
          {"Language", "", ""}, {"-", "", ""}, {"Hide Tundra Music", "hide", "Ctrl+H"}, {"-", "", ""},
          {"Quit Tundra Music", "quit", "Ctrl+Q"}},
         {{"Undo", "undo", "Ctrl+Z"}, {"Redo", "redo", "Ctrl+Shift+Z"}, {"-", "", ""}, {"Cut", "cut", "Ctrl+X"},
          {"Copy", "copy", "Ctrl+C"}, {"Paste", "paste", "Ctrl+V"}, {"Select All", "selectAll", "Ctrl+A"}},
         {{"Minimize", "minimize", "Ctrl+M"}, {"Zoom", "zoom", ""}, {"-", "", ""},
          {"Bring All to Front", "bringAllToFront", ""}}},
        {Language::german,
         {"Tundra Music", "Bearbeiten", "Fenster"},
         {{"Über Tundra Music", "about", ""}, {"Nach Updates suchen…", "checkForUpdates", ""}, {"-", "", ""},
          {"Sprache", "", ""}, {"-", "", ""}, {"Tundra Music ausblenden", "hide", "Ctrl+H"}, {"-", "", ""},
          {"Tundra Music beenden", "quit", "Ctrl+Q"}},
         {{"Widerrufen", "undo", "Ctrl+Z"}, {"Wiederholen", "redo", "Ctrl+Shift+Z"}, {"-", "", ""},
          {"Ausschneiden", "cut", "Ctrl+X"}, {"Kopieren", "copy", "Ctrl+C"}, {"Einsetzen", "paste", "Ctrl+V"},
          {"Alles auswählen", "selectAll", "Ctrl+A"}},
         {{"Minimieren", "minimize", "Ctrl+M"}, {"Zoomen", "zoom", ""}, {"-", "", ""},
          {"Alle nach vorne bringen", "bringAllToFront", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(LanguageManager::rawValue(c.language).toStdString());
        LanguageManager::shared().setPreferredLanguage(c.language);
        // build reads the language set just above, so titles change per case while commands and
        // shortcuts stay the same.
        const std::vector<MainMenu::Menu> menus = MainMenu::build();
        ASSERT_EQ(menus.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(menus[i].title, c.menus[i]);
        expectRows(menus[0], c.app);
        expectRows(menus[1], c.edit);
        expectRows(menus[2], c.window);

        // The language submenu: every language once, in order, native names, the chosen one checked.
        const MainMenu::Item& languages = menus[0].items[3];
        ASSERT_EQ(languages.kind, Kind::submenu);
        ASSERT_EQ(languages.items.size(), LanguageManager::allCases().size());
        for (size_t i = 0; i < languages.items.size(); ++i) {
            const Language language = LanguageManager::allCases()[i];
            EXPECT_EQ(languages.items[i].title, LanguageManager::title(language));
            EXPECT_EQ(languages.items[i].command, "language:" + LanguageManager::rawValue(language));
            EXPECT_EQ(languages.items[i].checked, language == c.language);
        }
        // Index 7 of allCases is German; its title is the same under both UI languages.
        EXPECT_EQ(languages.items[7].title, "Deutsch") << "native names stay whatever the UI language";
    }
}

TEST_F(MainMenuTest, ChoosingALanguageSwitchesLiveAndTheMenuIsBuiltAgain) {
    LanguageManager::shared().setPreferredLanguage(Language::english);
    MainMenu menu({});
    QSignalSpy rebuilt(&menu, &MainMenu::rebuilt);
    // What the delegate does on every language change, one turn later.
    QObject::connect(&LanguageManager::shared(), &LanguageManager::languageChanged, &menu, &MainMenu::rebuild,
                     Qt::QueuedConnection);

    // Through the queued connection above, rebuild runs on a later event-loop turn, not inside
    // trigger; trigger itself returns true and sets the preferred language at once.
    EXPECT_TRUE(menu.trigger("language:de"));
    EXPECT_EQ(LanguageManager::shared().preferredLanguage(), Language::german);
    EXPECT_EQ(rebuilt.count(), 0) << "the old menu stays until the next turn";
    ASSERT_TRUE(waitUntil([&] { return rebuilt.count() == 1; }));
    const QVariantList menus = menu.menus();
    EXPECT_EQ(menus[1].toMap()["title"].toString(), "Bearbeiten");

    // Choosing the language already in use still emits languageChanged through the queued
    // connection, so a second rebuild follows.
    EXPECT_TRUE(menu.trigger("language:de")) << "the chosen one again still rebuilds";
    ASSERT_TRUE(waitUntil([&] { return rebuilt.count() == 2; }));
    // An unknown language code is refused with false, and so is an edit command while there is no
    // window.
    EXPECT_FALSE(menu.trigger("language:xx"));
    EXPECT_FALSE(menu.trigger("copy")) << "no window, no focused field";
}

TEST_F(MainMenuTest, CommandsReachTheirActions) {
    QStringList done;
    MainMenu menu({.about = [&] { done << "about"; },
                   .checkForUpdates = [&] { done << "check"; },
                   .quit = [&] { done << "quit"; },
                   .window = {}});
    // Every trigger returns true, but only quit runs inside it; about and checkForUpdates are
    // queued and then run in the order triggered.
    for (const char* command : {"about", "checkForUpdates", "quit"}) EXPECT_TRUE(menu.trigger(command));
    EXPECT_EQ(done, QStringList({"quit"})) << "the dialogs open from the event loop, after the menu has gone";
    EXPECT_TRUE(waitUntil([&] { return done.size() == 3; }));
    EXPECT_EQ(done, QStringList({"quit", "about", "check"}));
    EXPECT_FALSE(menu.trigger("minimize")) << "no window to act on";
    EXPECT_FALSE(menu.trigger("hideOtherApplications"));
}

}  // namespace

namespace {

TEST(MainMenuWidth, TheWidestEntryWithItsShortcutSetsTheWidth) {
    using E = MainMenu::EntryWidths;
    // From the expected widths below: a title adds 20, a shortcut adds its width plus 30, a check
    // box makes it 25 more than a plain title, a submenu arrow 20 more, and 100 is the floor.
    const MainMenu::Metrics m{10, 20, 5, 30, 15, 100};
    struct Case { const char* what; std::vector<E> entries; int width; };
    // Traced: 150 and a 40 shortcut give 240, beating the 180 title's 200; 150.2 gives 170.2,
    // rounded up to 171.
    const std::vector<Case> cases{
        {"nothing: the minimum", {}, 100},
        {"short entries: the minimum", {{40, 0, false, false}}, 100},
        {"title alone", {{150, 0, false, false}}, 170},
        {"title and shortcut", {{150, 40, false, false}}, 240},
        {"the longest title need not be the widest entry", {{180, 0, false, false}, {150, 40, false, false}}, 240},
        {"a check box before the title", {{150, 0, true, false}}, 195},
        {"a submenu's arrow", {{150, 0, false, true}}, 190},
        {"fractions round up", {{150.2, 0, false, false}}, 171},
    };
    for (const Case& c : cases) EXPECT_EQ(MainMenu::menuWidth(c.entries, m), c.width) << c.what;
}

TEST(MainMenuEntries, LanguagesAreExclusiveChoicesAndTheEditCommandsAreMarked) {
    LanguageManager::shared().setPreferredLanguage(Language::english);
    const MainMenu menu({});
    const QVariantList menus = menu.menus();
    // The maps from menus() carry the keys items, kind, command, checkable, exclusive and edit.
    const QVariantMap language = menus[0].toMap()["items"].toList()[3].toMap();
    for (const QVariant& item : language["items"].toList()) {
        EXPECT_TRUE(item.toMap()["checkable"].toBool());
        EXPECT_TRUE(item.toMap()["exclusive"].toBool()) << "a radio mark";
    }
    const QVariantMap quit = menus[0].toMap()["items"].toList()[7].toMap();
    EXPECT_FALSE(quit["checkable"].toBool());
    EXPECT_FALSE(quit["exclusive"].toBool());
    EXPECT_FALSE(quit["edit"].toBool());
    // In the Edit menu, edit is set on exactly the command rows; separators have it false.
    for (const QVariant& item : menus[1].toMap()["items"].toList())
        EXPECT_EQ(item.toMap()["edit"].toBool(), item.toMap()["kind"] == "command") << item.toMap()["command"].toString().toStdString();
    EXPECT_TRUE(menu.editableCommands().isEmpty()) << "no window: nothing to edit";
}

}  // namespace
