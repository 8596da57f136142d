/*
 * Tests the window shell and its dialogs inside one process on the test X server: the QML menu
 * bar's layout in three languages, how Escape and clicks move between its menus, and where edit
 * shortcuts go depending on focus. It also checks that the About box and the updater notice use
 * the chosen UI language, that popup menus take the theme's body font, and that the import dialog
 * opens in the Music folder, then in the last folder used, at a size large enough for its columns.
 * Modal dialogs are answered from zero-delay timers queued before the blocking call.
 */
#include "app/AboutBox.h"
#include "app/MainMenu.h"
#include "app/MainWindowController.h"
#include "app/WidgetLook.h"
#include "app/update/MessageBoxUpdateDialogs.h"
#include "core/AppState.h"
#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "screens/library/dialogs/ImportFileDialog.h"
#include "screens/root/RootScreen.h"
#include "support/TempHome.h"
#include "support/ViewHarness.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"
#include "ShellWindow.h"
#include "ui/Theme.h"
#include "ui/UiSetup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

// Imports the statically linked QML plugins, so the screens' and app's QML types can be found when
// the shell window loads.
Q_IMPORT_QML_PLUGIN(Tundra_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tundra_AppPlugin)

namespace {

using Language = LanguageManager::AppLanguage;
using xserver::output;

// A widget window shown and painted: widgets paint when their window is exposed.
bool exposed(QWidget* widget) { return widget->windowHandle() && widget->windowHandle()->isExposed(); }

TEST(MainWindowMenus, EntriesFitTheirMenuAndCheckMarksLeaveTheNamesWhole) {
    TempHome home;
    // Every language is checked, since the German and Chinese titles differ in length from the
    // English ones.
    for (Language language : {Language::english, Language::german, Language::chinese}) {
        SCOPED_TRACE(LanguageManager::rawValue(language).toStdString());
        ShellWindow shell(language);
        ASSERT_TRUE(shell.bar());
        const int menus = shell.bar()->property("count").toInt();
        // A fixed count of three menus; the loops and menu indexes below depend on it.
        ASSERT_EQ(menus, 3);
        std::vector<QObject*> all;
        for (int m = 0; m < menus; ++m) all.push_back(shell.menuAt(m));
        // Item 3 of the first menu opens the language submenu, whose checkable entries are
        // measured alongside the top-level menus.
        all.push_back(shell.itemOf(shell.menuAt(0), 3)->property("subMenu").value<QObject*>());  // the languages
        ASSERT_TRUE(all.back());
        for (QObject* menu : all) {
            const int count = menu->property("count").toInt();
            for (int i = 0; i < count; ++i) {
                QQuickItem* item = shell.itemOf(menu, i);
                auto* content = item->property("contentItem").value<QQuickItem*>();
                // Only items with both a title and a shortcut label as their first two children
                // are measured.
                if (!content || content->childItems().size() < 2) continue;  // a separator or a submenu's title
                QQuickItem* title = content->childItems()[0];
                QQuickItem* keys = content->childItems()[1];
                const std::string what = title->property("text").toString().toStdString();
                // The title ends before the shortcut starts and within the item.
                const double titleEnd = content->x() + title->x() + title->width();
                // Half a pixel of slack allows for fractional layout positions.
                EXPECT_LE(titleEnd, item->width() - item->property("rightPadding").toDouble() + 0.5) << what;
                if (!keys->property("text").toString().isEmpty()) {
                    // At least 16 pixels between the end of the title and the start of a shortcut,
                    // if the item has one.
                    EXPECT_LE(title->x() + title->width() + 16, keys->x()) << what;
                }
                // A check box stands before the name, never over it.
                if (item->property("checkable").toBool()) {
                    auto* box = item->property("indicator").value<QQuickItem*>();
                    ASSERT_TRUE(box);
                    // The indicator's right edge must not pass the left edge of the title text.
                    EXPECT_LE(box->x() + box->width(), content->x() + title->x()) << what;
                }
            }
        }
        // A screenshot of the opened app menu is taken in German only.
        if (language == Language::german) {
            shell.clickTitle(0);
            ASSERT_TRUE(waitUntil([&] { return shell.menuOpen(0); }));
            ASSERT_TRUE(waitUntilStill(*shell.window()));
            xserver::screenshot(QStringLiteral("main-menu-app-de"), shell.id());
            shell.key("Escape");
        }
    }
}

TEST(MainWindowMenus, AfterEscapeTheNextClickOnATitleOpensItsMenuAndNoHighlightStays) {
    TempHome home;
    ShellWindow shell(Language::english);
    ASSERT_TRUE(shell.bar());
    // Three rounds, so state left behind by an earlier Escape would show up as a menu that needs a
    // second click.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        shell.clickTitle(1);  // Edit
        ASSERT_TRUE(waitUntil([&] { return shell.menuOpen(1); }));
        shell.key("Escape");
        ASSERT_TRUE(waitUntil([&] { return !shell.menuOpen(1); }));
        shell.clickTitle(2);  // Window
        EXPECT_TRUE(waitUntil([&] { return shell.menuOpen(2); })) << "one click opens the menu";
        shell.key("Escape");
        ASSERT_TRUE(waitUntil([&] { return !shell.menuOpen(2); }));
    }
    ASSERT_TRUE(waitUntilStill(*shell.window()));
    // Read only once the window stops changing, so a highlight still fading out is not mistaken
    // for one left behind.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(shell.titleAt(i)->property("highlighted").toBool()) << i;
    EXPECT_FALSE(shell.bar()->property("activeFocus").toBool()) << "the keys go back to the window";
}

TEST(MainWindowMenus, EditKeysGoToTheFocusedItemWhenNoTextFieldTakesThem) {
    TempHome home;
    ShellWindow shell(Language::english);
    QQuickItem* list = shell.probe("list");
    QQuickItem* field = shell.probe("field");
    QObject* selectAll = shell.bar()->findChild<QObject*>(QStringLiteral("menu:selectAll"));
    ASSERT_TRUE(list && field && selectAll);

    list->forceActiveFocus();
    // The menu's Select All turns off while the list holds focus, because the list is not a text
    // field.
    ASSERT_TRUE(waitUntil([&] { return !selectAll->property("enabled").toBool(); })) << "nothing the menu could select";
    EXPECT_FALSE(shell.bar()->findChild<QObject*>(QStringLiteral("menu:copy"))->property("enabled").toBool());
    shell.key("ctrl+a");
    // With the menu entry disabled, ctrl+a reaches the list itself, which counts one select-all.
    EXPECT_TRUE(waitUntil([&] { return shell.listSelectAll() == 1; })) << "the list's own select-all ran";

    field->forceActiveFocus();
    ASSERT_TRUE(waitUntil([&] { return selectAll->property("enabled").toBool(); }));
    shell.key("ctrl+a");
    EXPECT_TRUE(waitUntil([&] { return field->property("selectedText").toString() == "tundra"; }));
    // The count stays at 1: once the field has focus, ctrl+a selects its text and never reaches
    // the list.
    EXPECT_EQ(shell.listSelectAll(), 1);

    // Ctrl+Q works wherever the focus is.
    list->forceActiveFocus();
    shell.key("ctrl+q");
    // Quit fires even with the list focused, unlike the edit keys.
    EXPECT_TRUE(waitUntil([&] { return shell.quits == 1; }));
}

TEST(Dialogs, AboutBoxShowsTheIconNameAndAnOkInTheUiLanguage) {
    TempHome home;
    // Chinese is chosen so the OK button's text differs from the English "OK", which the check at
    // 783 relies on.
    LanguageManager::shared().setPreferredLanguage(Language::chinese);
    QString button, title;
    int width = 0;
    bool hasIcon = false;
    // AboutBox::show blocks until the box closes; this timer, queued before the call, runs inside
    // the box's event loop, reads its details and closes it.
    QTimer::singleShot(0, [&] {
        waitUntil([] { return QApplication::activeModalWidget() != nullptr; });
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        waitUntil([&] { return box->isVisible() && exposed(box); });
        xserver::screenshot(QStringLiteral("about-box-zh"), box->winId());
        title = box->windowTitle();
        width = box->width();
        hasIcon = !box->iconPixmap().isNull();
        // Left empty if the box has no button, so the check fails rather than crashing.
        button = box->buttons().value(0) ? box->buttons().value(0)->text() : QString();
        box->accept();
    });
    AboutBox::show();
    EXPECT_EQ(button, localized("common.ok"));
    EXPECT_NE(button, "OK");
    EXPECT_EQ(title, localized("app.about", localized("app.name")));
    EXPECT_GE(width, AboutBox::minimumWidth);
    EXPECT_TRUE(hasIcon);

    // The updater's notice says OK in the UI language too.
    QTimer::singleShot(0, [&] {
        waitUntil([] { return QApplication::activeModalWidget() != nullptr; });
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        button = box->buttons().value(0) ? box->buttons().value(0)->text() : QString();
        box->accept();
    });
    // Same method for the updater's notice, which is also expected to show the localized OK.
    MessageBoxUpdateDialogs().inform(QStringLiteral("…"));
    EXPECT_EQ(button, localized("common.ok"));
    // Resets the shared language so later tests start in English.
    LanguageManager::shared().setPreferredLanguage(Language::english);
}

TEST(Dialogs, PopupMenusUseTheWindowsFont) {
    WidgetLook::apply();
    const QFont body = Theme::font(Theme::TextStyle::body);
    QMenu menu;
    QMenu* sub = menu.addMenu(QStringLiteral("sub"));
    for (QMenu* shown : {&menu, sub}) {
        // Polishing applies the style's font without showing the menus, and the submenu is checked
        // as well.
        shown->ensurePolished();
        EXPECT_EQ(QFontInfo(shown->font()).family(), QFontInfo(body).family());
        EXPECT_EQ(QFontInfo(shown->font()).pixelSize(), QFontInfo(body).pixelSize());
    }
}

TEST(ImportFileDialog, OpensInTheMusicFolderThenInTheLastOneUsedLargeEnoughForItsColumns) {
    TempHome home;
    QDir().mkpath(home.musicDir());
    const QString other = home.path() + "/Elsewhere";
    QDir().mkpath(other);
    QFile song(other + "/song.flac");
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.close();

    // What an opened dialog showed: its starting folder and its size.
    struct Seen { QString folder; QSize size; };
    const auto answer = [](Seen& seen, const QString& choose) {
        // Waits until the previous dialog has gone, so the new timer cannot catch the one still
        // closing.
        waitUntil([] { return QApplication::activeModalWidget() == nullptr; });  // the last one has gone
        QTimer::singleShot(0, [&seen, choose] {
            waitUntil([] { return QApplication::activeModalWidget() != nullptr; });
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            waitUntil([&] { return dialog->isVisible() && exposed(dialog); });
            seen = {dialog->directory().absolutePath(), dialog->size()};
            // An empty `choose` cancels, and choose() then returns an empty list.
            if (choose.isEmpty()) return dialog->reject();
            xserver::screenshot(QStringLiteral("import-dialog"), dialog->winId());
            // As a user: go to the folder, type the name, press Open.
            dialog->setDirectory(QFileInfo(choose).path());
            // The file name goes into the dialog's own name field, found by its object name; if
            // that field is absent, Open is pressed with no name.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(QFileInfo(choose).fileName());
            QMetaObject::invokeMethod(dialog, "accept");
            // Whatever happened, the dialog does not stay open.
            QTimer::singleShot(3000, dialog, [dialog] { dialog->reject(); });
        });
    };
    const QStringList filters{QStringLiteral("Audio (*.flac *.mp3)")};
    Seen first;
    answer(first, {});
    EXPECT_TRUE(ImportFileDialog::choose(QStringLiteral("Import"), filters).isEmpty());
    // With no remembered folder the dialog opens in the Music folder, even though the file lives
    // elsewhere.
    EXPECT_EQ(first.folder, home.musicDir());
    EXPECT_GE(first.size.width(), 900);
    EXPECT_GE(first.size.height(), 560);

    Seen second;
    answer(second, other + "/song.flac");
    const QList<QUrl> chosen = ImportFileDialog::choose(QStringLiteral("Import"), filters);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].toLocalFile(), other + "/song.flac");

    Seen third;
    answer(third, {});
    ImportFileDialog::choose(QStringLiteral("Import"), filters);
    // After a file was picked from Elsewhere, the next dialog opens there.
    EXPECT_EQ(third.folder, other) << "the last folder used";

    // A last folder that is gone falls back to the Music folder, then to home.
    EXPECT_EQ(ImportFileDialog::startFolder(home.path() + "/gone", home.musicDir(), home.path()), home.musicDir());
    // No last folder and a Music folder that is gone gives home.
    EXPECT_EQ(ImportFileDialog::startFolder({}, home.path() + "/gone", home.path()), home.path());
    // For an 800 by 600 screen the size comes out as 760 by 520, below the 900 by 560 the test
    // screen allows.
    EXPECT_EQ(ImportFileDialog::size(QRect(0, 0, 800, 600)), QSize(760, 520));
}

}  // namespace
