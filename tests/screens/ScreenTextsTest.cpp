/*
 * Checks that each QML view's `texts.<name>` uses match its screen's text table exactly, and that
 * every key in those tables has a non-empty English, German and Chinese text. The language JSON
 * files and the QML sources are read from compiled-in resources. A regex collects the names each
 * view reads, and the library header also adds the names that reach it through its toolbar control
 * list.
 */
#include "support/QtPrinting.h"
#include "screens/library/LibraryScreen.h"
#include "screens/library/LibraryToolbar.h"
#include "screens/library/SidebarModel.h"
#include "screens/library/sheets/AddSongsSheet.h"
#include "screens/library/sheets/ExportSheet.h"
#include "screens/now_playing/NowPlayingPanel.h"
#include "screens/record/RecordScreen.h"
#include "screens/root/RootScreen.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QString readResource(const QString& path) {
    QFile file(path);
    // An unreadable resource yields an empty string, which the callers turn into a failed
    // assertion.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The names a view reads as `texts.<name>`.
QSet<QString> namesShownBy(const QString& qml) {
    QSet<QString> names;
    // The word boundary keeps a longer identifier ending in `texts` from counting. The capture is
    // the name after the dot.
    static const QRegularExpression use(QStringLiteral(R"(\btexts\.(\w+))"));
    for (auto it = use.globalMatch(qml); it.hasNext();) names.insert(it.next().captured(1));
    return names;
}

// What each view shows of its screen's fixed texts is exactly its screen's table (a mistyped name in
// the view would show nothing), and every key of the tables has a text in English, German and Chinese.
TEST(ScreenTexts, EachViewShowsItsTableAndEveryKeyIsTranslated) {
    struct View {
        const char* file;
        const ScreenTextTable& table;
    };
    const View views[] = {
        {"RootView.qml", RootScreen::textTable()},
        {"RecordView.qml", RecordScreen::textTable()},
        {"LibrarySidebar.qml", SidebarModel::textTable()},
        {"LibraryHeader.qml", LibraryToolbar::textTable()},
        {"LibrarySongList.qml", LibraryScreen::textTable()},
        {"NowPlayingPanelView.qml", NowPlayingPanel::textTable()},
        {"AddSongsSheetView.qml", AddSongsSheet::textTable()},
        {"ExportSheetView.qml", ExportSheet::textTable()},
    };
    QList<QJsonObject> languages;
    for (const char* code : {"en", "de", "zh-Hans"}) {
        // An unreadable file gives an empty document, so it fails the object check just as
        // malformed JSON does.
        const QJsonDocument table = QJsonDocument::fromJson(readResource(QStringLiteral(":/lang/%1.json").arg(code)).toUtf8());
        ASSERT_TRUE(table.isObject()) << code;
        languages << table.object();
    }
    for (const View& view : views) {
        SCOPED_TRACE(view.file);
        const QString qml = readResource(QStringLiteral(":/qt/qml/Tundra/Screens/") + view.file);
        ASSERT_FALSE(qml.isEmpty());
        // Views may not fetch texts by calling a function with a literal key. They must read them
        // through the `texts` table.
        EXPECT_FALSE(qml.contains(QStringLiteral(".text(\""))) << "texts reach the view one way only";
        QSet<QString> tableNames;
        for (const ScreenText& text : view.table) {
            tableNames.insert(text.name);
            for (const QJsonObject& language : languages)
                EXPECT_FALSE(language.value(text.key).toString().isEmpty()) << text.key.toStdString();
        }
        // A repeated name collapses in the set, making it smaller than the table.
        EXPECT_EQ(tableNames.size(), view.table.size()) << "each name once";
        QSet<QString> shown = namesShownBy(qml);
        if (QString::fromLatin1(view.file) == QLatin1String("LibraryHeader.qml")) {
            // The toolbar's controls reach the view as a list with their texts.
            for (const LibraryToolbar::Control& control : LibraryToolbar::table())
                for (const QString& name : {control.text, control.help})
                    if (!name.isEmpty()) shown.insert(name);
        }
        // Set equality catches both a table name no view shows and a view name that is missing
        // from the table.
        EXPECT_EQ(shown, tableNames);
    }
}

}  // namespace
