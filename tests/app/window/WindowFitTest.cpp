#include "app/MainWindowController.h"
#include "core/AppState.h"
#include "core/LanguageManager.h"
#include "core/LocalizedText.h"
#include "screens/library/LibraryScreen.h"
#include "screens/root/RootScreen.h"
#include "support/MainWindowFixture.h"
#include "support/ViewHarness.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

Q_IMPORT_QML_PLUGIN(Tundra_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Tundra_AppPlugin)

namespace {

using Language = LanguageManager::AppLanguage;

// What QML says while the test runs: a binding loop is a layout that never settles.
QStringList qmlWarnings;
QtMessageHandler previousHandler = nullptr;

void keepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg) qmlWarnings << message;
    if (previousHandler) previousHandler(type, context, message);
}

// The main window as the application wires it, over a library whose songs have long titles, long
// artists and albums, categories and durations of ten minutes and more.
class MainWindow : public MainWindowFixture {
public:
    MainWindow() {
        const QString favourites = QStringLiteral("Lieblingslieder");
        fixture.addFile(QStringLiteral("a.flac"), QStringLiteral("Nachtfahrt über die Autobahn bis zum Morgengrauen"),
                        QStringLiteral("Die Fantastischen Vier und das Orchester der Stadt"),
                        QStringLiteral("Live in der Philharmonie"), 645);
        fixture.addFile(QStringLiteral("b.flac"), QStringLiteral("月亮代表我的心（现场版）"), QStringLiteral("邓丽君"),
                        QStringLiteral("岛国之情歌第三集"), 3599);
        fixture.addFile(QStringLiteral("c.flac"), QStringLiteral("Sunrise"), QStringLiteral("The Tides"), {}, 151);
        fixture.addFile(QStringLiteral("Recordings/d.flac"), QStringLiteral("Über den Wolken"), QStringLiteral("Reinhard Mey"),
                        QStringLiteral("Mein achtel Lorbeerblatt"), 273);
        fixture.rescan();
        MusicLibrary& library = fixture.library();
        library.addCategory(favourites);
        library.addCategory(QStringLiteral("Musik für lange Autofahrten"));
        QSet<QUuid> ids;
        for (const Song& song : library.songs()) ids.insert(song.id);
        library.addToCategory(favourites, ids);
        library.addToCategory(QStringLiteral("Musik für lange Autofahrten"), {library.songs().first().id});
        EXPECT_TRUE(waitUntil([&] { return library.songs().first().categories.size() == 2; }));

        // The record screen at its tallest: an error notice above the groups, a status under them, and a
        // track whose names are longer than their lines.
        state.setLastError(LocalizedText::fromKey(QStringLiteral("receiver.error.ptp_port_occupied")));
        state.setMessageKey(QStringLiteral("receiver.status.stopped"));
        state.setCurrentTrackArtist(QStringLiteral("Die Fantastischen Vier und das Orchester der Stadt"));
        state.setCurrentTrackTitle(QStringLiteral("Nachtfahrt über die Autobahn bis zum Morgengrauen (Live in der Philharmonie)"));
        state.setCurrentTrackAlbum(QStringLiteral("Live in der Philharmonie – Die vollständige Aufnahme des Abends"));
        state.setCurrentTrackName(QStringLiteral("Die Fantastischen Vier und das Orchester der Stadt - Nachtfahrt über die Autobahn"));
        state.setCurrentTrackDuration(645);
        state.setCurrentTrackElapsed(321);
        show();
        EXPECT_TRUE(waitUntil([&] { return window()->isExposed(); }));
        // The song that plays has lyrics with long lines, in German, Chinese and English.
        const Song& playing = library.songs().first();
        const QString audio = fixture.root() + QLatin1Char('/') + playing.relativePath;
        writeFile(audio.left(audio.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".lrc"),
                  QStringLiteral("[00:00.00]Über sieben Brücken musst du gehn, sieben dunkle Jahre überstehn\n"
                                 "[00:06.00]月亮代表我的心，你问我爱你有多深，我爱你有几分\n"
                                 "[00:12.00]„Lieblingslieder“ and “favourite songs” sung all night long until the morning comes\n")
                      .toUtf8());
        player.play(playing, library.songs());
    }

    RootScreen* root() const { return qobject_cast<RootScreen*>(window()->property("content").value<QObject*>()); }
    LibraryScreen* library() const { return qobject_cast<LibraryScreen*>(root()->libraryScreen()); }

    void resize(QSize size) {
        window()->resize(size);
        EXPECT_TRUE(waitUntil([&] { return window()->size() == size; })) << window()->width() << "x" << window()->height();
    }
};

// The first item of that name that shows (a toolbar has a hidden twin), else the first of that name.
QQuickItem* named(QQuickItem* root, const QString& name) {
    QQuickItem* hidden = nullptr;
    QList<QQuickItem*> items{root};
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i]->objectName() == name) {
            if (items[i]->isVisible()) return items[i];
            if (!hidden) hidden = items[i];
        }
        items += items[i]->childItems();
    }
    return hidden;
}

QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

QString describe(const QQuickItem* item, const QRectF& at) {
    QString text = QString::fromLatin1(item->metaObject()->className());
    if (!item->objectName().isEmpty()) text += QLatin1Char(' ') + item->objectName();
    const QString label = item->property("text").toString();
    if (!label.isEmpty()) text += QStringLiteral(" \"%1\"").arg(label);
    return text + QStringLiteral(" at %1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
}

bool within(const QRectF& outer, const QRectF& inner) {
    return inner.left() >= outer.left() - 0.5 && inner.right() <= outer.right() + 0.5 && inner.top() >= outer.top() - 0.5 &&
           inner.bottom() <= outer.bottom() + 0.5;
}

// Every item that shows and reaches beyond `bound` (the pane's rectangle on the scene). Inside a
// scrolling area an item has to lie within the area's width and within what it scrolls to.
void collectOverflows(const QQuickItem* item, const QRectF& bound, const QQuickItem* flickable, QStringList& found) {
    for (const QQuickItem* child : item->childItems()) {
        if (!child->isVisible() || child->opacity() <= 0 || (child->width() <= 0 && child->height() <= 0)) continue;
        const QRectF at = sceneRect(child);
        bool fits = within(bound, at);
        if (flickable) {
            // Within what the area scrolls to; across it only where it scrolls sideways (a tab bar).
            const QQuickItem* content = flickable->property("contentItem").value<QQuickItem*>();
            const QRectF inContent = child->mapRectToItem(content, QRectF(0, 0, child->width(), child->height()));
            const bool sideways = flickable->property("orientation").toInt() == Qt::Horizontal;
            // A list places its rows from its origin, which moves as rows of unknown height are made.
            const auto number = [flickable](const char* name) { return flickable->property(name).toDouble(); };
            const double width = sideways ? std::max(flickable->width(), number("contentWidth")) : flickable->width();
            const double height = std::max(flickable->height(), number("contentHeight") + number("topMargin") + number("bottomMargin"));
            const double left = sideways ? number("originX") - number("leftMargin") : 0;
            fits = within(QRectF(left, number("originY") - number("topMargin"), width, height), inContent);
        }
        if (!fits) found << describe(child, at);
        if (child->inherits("QQuickFlickable")) {
            // What the area scrolls is checked against the area; its other children (scroll bars)
            // against its rectangle.
            const QQuickItem* content = child->property("contentItem").value<QQuickItem*>();
            for (const QQuickItem* part : child->childItems()) {
                if (part == content) {
                    collectOverflows(part, at, child, found);
                } else if (part->isVisible()) {
                    if (!within(at, sceneRect(part))) found << describe(part, sceneRect(part));
                    collectOverflows(part, at, nullptr, found);
                }
            }
            continue;
        }
        collectOverflows(child, bound, flickable, found);
    }
}

std::string overflows(QQuickItem* pane) {
    QStringList found;
    collectOverflows(pane, sceneRect(pane), nullptr, found);
    return found.join(QLatin1Char('\n')).toStdString();
}

struct Case {
    Language language;
    const char* code;
};
const Case languages[] = {
    {Language::english, "en"}, {Language::chinese, "zh"},    {Language::chineseTraditional, "zh-Hant"},
    {Language::japanese, "ja"}, {Language::korean, "ko"},    {Language::french, "fr"},
    {Language::german, "de"},  {Language::italian, "it"},    {Language::spanish, "es"},
    {Language::portuguese, "pt"}, {Language::russian, "ru"},
};

}  // namespace

// The library with a category chosen and a song selected and the record screen, in every language at
// the window's minimum size (and at its first size): every item stands inside its pane, the record
// screen scrolls to its end, and no layout loops.
TEST(WindowFit, EveryScreenFitsTheMinimumSizeInEveryLanguage) {
    qmlWarnings.clear();
    previousHandler = qInstallMessageHandler(keepWarnings);
    {
        MainWindow app;
        for (const Case& c : languages) {
            LanguageManager::shared().setPreferredLanguage(c.language);
            app.menu.rebuild();
            for (const QSize size : {MainWindowController::minimumContentSize, MainWindowController::contentSize}) {
                const QString name = QStringLiteral("%1-%2x%3").arg(QLatin1String(c.code)).arg(size.width()).arg(size.height());
                SCOPED_TRACE(name.toStdString());
                app.resize(size);

                app.state.setSelectedTab(AppState::MainTab::library);
                ASSERT_TRUE(waitUntil([&] { return app.library() != nullptr; }));
                app.library()->setFilter(LibraryFilter::category(QStringLiteral("Lieblingslieder")));
                app.library()->clickRow(0, Qt::NoModifier);
                QQuickItem* content = app.window()->contentItem();
                ASSERT_TRUE(waitUntil([&] {
                    QQuickItem* list = named(content, QStringLiteral("songList"));
                    QQuickItem* remove = named(content, QStringLiteral("deleteButton"));
                    return list && list->property("count").toInt() == 4 && remove && remove->isVisible();
                }));
                EXPECT_TRUE(waitUntilStill(*app.window()));
                for (const char* pane : {"topBar", "sidebar", "songPane", "nowPlaying", "playerBarView"}) {
                    QQuickItem* item = named(content, QLatin1String(pane));
                    ASSERT_TRUE(item) << pane;
                    EXPECT_TRUE(within(sceneRect(content), sceneRect(item))) << pane << " stands in the window";
                    EXPECT_EQ(overflows(item), "") << pane;
                }
                if (QString(c.code) == "en" || QString(c.code) == "de" || QString(c.code) == "zh")
                    xserver::screenshot(QStringLiteral("window-fit-library-") + name, xserver::idOf(*app.window()));

                app.state.setSelectedTab(AppState::MainTab::record);
                QQuickItem* scroll = nullptr;
                ASSERT_TRUE(waitUntil([&] { return (scroll = named(content, QStringLiteral("recordScroll"))) != nullptr; }));
                EXPECT_TRUE(waitUntilStill(*app.window()));
                EXPECT_TRUE(within(sceneRect(content), sceneRect(scroll)));
                EXPECT_EQ(overflows(scroll), "");
                EXPECT_EQ(overflows(named(content, QStringLiteral("topBar"))), "");
                // Taller than the window: the scroll bar shows and reaches the hint's last line.
                auto* flickable = scroll->property("contentItem").value<QQuickItem*>();
                const double hidden = flickable->property("contentHeight").toDouble() - flickable->height();
                if (hidden > 0.5) {
                    bool barShown = false;
                    for (QQuickItem* part : scroll->childItems())
                        if (part->inherits("QQuickScrollBar") && part->property("orientation").toInt() == Qt::Vertical) {
                            const auto* handle = part->property("contentItem").value<QQuickItem*>();
                            barShown = part->isVisible() && part->property("size").toDouble() < 1 && handle &&
                                       handle->isVisible() && handle->opacity() > 0.5;
                        }
                    EXPECT_TRUE(barShown) << "content hidden below and no scroll bar";
                    flickable->setProperty("contentY", hidden);
                    EXPECT_TRUE(waitUntilStill(*app.window()));
                }
                QQuickItem* hint = named(content, QStringLiteral("hintStream"));
                ASSERT_TRUE(hint);
                EXPECT_TRUE(within(sceneRect(scroll), sceneRect(hint))) << "the hint can be scrolled to";
                if (QString(c.code) == "en" || QString(c.code) == "de" || QString(c.code) == "zh")
                    xserver::screenshot(QStringLiteral("window-fit-record-") + name, xserver::idOf(*app.window()));
            }
        }
        LanguageManager::shared().setPreferredLanguage(Language::english);
    }
    qInstallMessageHandler(previousHandler);
    EXPECT_EQ(qmlWarnings.filter(QStringLiteral("Binding loop")).join(QLatin1Char('\n')).toStdString(), "");
}
