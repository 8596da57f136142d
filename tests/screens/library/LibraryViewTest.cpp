#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "desktop/FileReveal.h"
#include "export/AppleMusicBridge.h"
#include "export/AppleMusicExporter.h"
#include "export/ExportFiles.h"
#include "export/SyncedSongMarker.h"
#include "playback/engine/PlayerEngine.h"
#include "screens/library/ExporterMusicExport.h"
#include "screens/library/LibraryScreen.h"
#include "screens/now_playing/NowPlayingPanel.h"
#include "screens/player_bar/PlayerBar.h"
#include "screens/record/RecordScreen.h"
#include "screens/shared/ArtworkProvider.h"
#include "support/AudioFileFixtures.h"
#include "support/DialogUser.h"
#include "support/FakeAudioFilePlayer.h"
#include "support/LibraryFixture.h"
#include "support/ScreenDoubles.h"
#include "support/TempHome.h"
#include "support/ViewHarness.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <functional>

Q_IMPORT_QML_PLUGIN(Tundra_ScreensPlugin)

namespace {

// The languages every view is checked in, with the code a screenshot's name carries.
struct CheckedLanguage {
    LanguageManager::AppLanguage language;
    const char* code;
};
constexpr CheckedLanguage kCheckedLanguages[] = {{LanguageManager::AppLanguage::english, "en"},
                                                 {LanguageManager::AppLanguage::german, "de"},
                                                 {LanguageManager::AppLanguage::chinese, "zh"}};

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

QPoint centreOf(QQuickView& view, QQuickItem* item) {
    const QPointF local = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return view.mapToGlobal(local.toPoint());
}

// What the test just did, laid out, at rest and drawn.
void settle(QQuickWindow& window) { EXPECT_TRUE(waitUntilStill(window)) << "the view did not come to rest"; }

// The pointer moves there first and the view comes to rest, as a hand pauses, so a tooltip still open
// elsewhere has closed before the button goes down.
void pointer(QQuickView& view, QQuickItem* item, const QStringList& clicks) {
    xserver::movePointer(view, centreOf(view, item));
    settle(view);
    if (!clicks.isEmpty()) xserver::run(QStringLiteral("xdotool"), clicks);
}

void click(QQuickView& view, QQuickItem* item) { pointer(view, item, {QStringLiteral("click"), QStringLiteral("1")}); }

void doubleClick(QQuickView& view, QQuickItem* item) {
    pointer(view, item, {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")});
}

void key(const QString& name) { xserver::run(QStringLiteral("xdotool"), {QStringLiteral("key"), name}); }

void type(const QString& text) {
    xserver::run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
}

// The items of that name in the item tree (a Repeater's items are not the QObject children of anything).
void collectNamed(QQuickItem* item, const QString& name, QList<QQuickItem*>& found) {
    if (item->objectName() == name) found.append(item);
    for (QQuickItem* child : item->childItems()) collectNamed(child, name, found);
}

QList<QQuickItem*> allNamed(QQuickView& view, const char* name) {
    QList<QQuickItem*> found = view.rootObject()->findChildren<QQuickItem*>(QLatin1String(name));
    QList<QQuickItem*> inTree;
    collectNamed(view.rootObject(), QLatin1String(name), inTree);
    for (QQuickItem* item : inTree)
        if (!found.contains(item)) found.append(item);
    return found;
}

QQuickItem* named(QQuickView& view, const char* name) {
    const QList<QQuickItem*> items = allNamed(view, name);
    QQuickItem* item = items.isEmpty() ? nullptr : items.first();
    EXPECT_NE(item, nullptr) << name;
    return item;
}

// The delegate of a ListView's row, once the view has made it.
QQuickItem* rowItem(QQuickItem* list, int row) {
    QQuickItem* item = nullptr;
    waitUntil([&] {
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
    for (QQuickItem* item : allNamed(view, name))
        if (item->isVisible()) found = item;
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// An item that just appeared, once it is laid out and drawn where a pointer can reach it.
QQuickItem* ready(QQuickItem* item) {
    EXPECT_TRUE(waitUntil([&] { return item && item->isVisible() && item->width() > 0 && item->window(); }));
    if (item && item->window()) settle(*item->window());
    return item;
}

// Clicks the shown item of that name until `done` holds, as a user clicks again a button whose first
// click came while the view was still laying out; at most five clicks.
bool clickUntil(QQuickView& view, const char* name, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        click(view, ready(shown(view, name)));
        if (waitUntil(done, 5000)) return true;
    }
    return done();
}

// Waits until `sheet` is open, then checks that it stands whole in the window and that every text and
// button of it but the song rows (whose long titles are shortened by design) is on its surface, none
// cut short. The number of texts and buttons checked.
int expectSheetFits(QQuickView& view, QObject* sheet) {
    auto* content = sheet->property("contentItem").value<QQuickItem*>();
    auto* surface = sheet->property("background").value<QQuickItem*>();
    EXPECT_TRUE(content && surface);
    if (!content || !surface) return 0;
    EXPECT_TRUE(waitUntil([&] { return sheet->property("opened").toBool() && content->width() > 0; }));
    settle(view);
    const QRectF onSurface = surface->mapRectToScene(QRectF(0, 0, surface->width(), surface->height()));
    EXPECT_TRUE(QRectF(0, 0, view.width(), view.height()).contains(onSurface)) << "the sheet stands in the window";
    QList<QQuickItem*> parts{content};
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (parts[i]->objectName() != QLatin1String("sheetList")) parts += parts[i]->childItems();
    int texts = 0;
    for (QQuickItem* part : parts) {
        if (!part->isVisible() || part->width() <= 0) continue;
        const bool text = part->inherits("QQuickText");
        const bool button = part->inherits("QQuickAbstractButton") && part->property("text").toString() != QString();
        if (!text && !button) continue;
        const QString label = part->property("text").toString();
        if (label.isEmpty()) continue;
        ++texts;
        const QRectF at = part->mapRectToScene(QRectF(0, 0, part->width(), part->height()));
        EXPECT_TRUE(onSurface.contains(at)) << label.toStdString();
        if (text) {
            EXPECT_FALSE(part->property("truncated").toBool()) << label.toStdString();
        }
        if (button) {
            auto* caption = part->property("contentItem").value<QQuickItem*>();
            EXPECT_GE(part->width() + 0.5, part->property("implicitWidth").toDouble()) << label.toStdString();
            EXPECT_FALSE(caption && caption->property("truncated").toBool()) << label.toStdString();
        }
    }
    return texts;
}

// The library's index file as it stands on disk: each song's entry by its path in the library.
QHash<QString, QJsonObject> indexOnDisk() {
    QFile file(AppPaths::libraryIndex());
    if (!file.open(QIODevice::ReadOnly)) return {};
    QHash<QString, QJsonObject> entries;
    for (const QJsonValue& song : QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("songs")).toArray())
        entries.insert(song[QStringLiteral("relativePath")].toString(), song.toObject());
    return entries;
}

class LibraryViewTest : public ::testing::Test {
protected:
    LibraryViewTest() {
        fixture.addFile(QStringLiteral("Moonlight Drive.flac"), QStringLiteral("Moonlight Drive"), QStringLiteral("The Tides"),
                        QStringLiteral("Night Songs"), 200, pngCover());
        fixture.addFile(QStringLiteral("月亮代表我的心.flac"), QStringLiteral("月亮代表我的心"), QStringLiteral("邓丽君"),
                        QStringLiteral("岛国之情歌第三集"), 209);
        fixture.addFile(QStringLiteral("long.flac"),
                        QStringLiteral("A title long enough that it cannot fit into the song list's column at all"), {}, {}, 0);
        fixture.addFile(QStringLiteral("Sunrise.flac"), QStringLiteral("Sunrise"), QStringLiteral("The Tides"),
                        QStringLiteral("Morning"), 151);
        writeFile(fixture.root() + QStringLiteral("/Moonlight Drive.lrc"),
                  QByteArrayLiteral("[00:00.00]Headlights on the water\n[00:05.00]Moonlight drive tonight\n"
                                    "[00:10.00]月光洒在路上\n[00:15.00]Nobody else in sight\n[00:20.00]Until the morning\n"));
        fixture.rescan();  // the members below opened the library before the files were there
        screen = makeScreen();
    }
    ~LibraryViewTest() override { LanguageManager::shared().setPreferredLanguage(LanguageManager::AppLanguage::english); }

    std::unique_ptr<LibraryScreen> makeScreen() {
        return std::make_unique<LibraryScreen>(fixture.library(), engine, musicExport, prompt, reveal);
    }

    std::unique_ptr<QQuickView> show(QSize size = QSize(1100, 680)) {
        auto view = makeView(QStringLiteral("Tundra.Screens"), QStringLiteral("LibraryView"),
                             {{QStringLiteral("screen"), QVariant::fromValue(screen.get())},
                              {QStringLiteral("nowPlaying"), QVariant::fromValue(&panel)}},
                             size, [](QQmlEngine& qml) { ArtworkProvider::install(qml); });
        view->setPosition(40, 40);
        showAndWait(*view);
        return view;
    }

    // The player bar on its own, under where show() puts the library.
    static std::unique_ptr<QQuickView> showPlayerBar(PlayerBar& bar) {
        auto view = makeView(QStringLiteral("Tundra.Screens"), QStringLiteral("PlayerBarView"),
                             {{QStringLiteral("bar"), QVariant::fromValue(&bar)}}, QSize(1100, 56),
                             [](QQmlEngine& engine) { ArtworkProvider::install(engine); });
        view->setPosition(40, 760);
        showAndWait(*view);
        return view;
    }

    // What the main window does when the language changes: the view and its screen go, new ones come.
    void rebuild(std::unique_ptr<QQuickView>& view, LanguageManager::AppLanguage language,
                 QSize size = QSize(1100, 680)) {
        LanguageManager::shared().setPreferredLanguage(language);
        view.reset();
        screen = makeScreen();
        view = show(size);
    }

    // Clicks the sidebar's entry of `filter`.
    void chooseInSidebar(QQuickView& view, const LibraryFilter& filter) {
        click(view, rowItem(named(view, "sidebarList"), screen->sidebar()->rowOf(filter)));
    }

    bool onDisk(const QString& relativePath) const { return QFile::exists(fixture.root() + QLatin1Char('/') + relativePath); }

    LibraryFixture fixture;
    FakeOpener files;  // a file player without sound: time stands where the test puts it
    PlayerEngine engine{fixture.library(), files.player()};
    // The application's export: our collection program, into the default collection folder of this home.
    AppleMusicExporter exporter;
    ExporterMusicExport musicExport{exporter};
    SyncedSongMarker marker{exporter, fixture.library()};
    ScriptedPrompt prompt;
    FileReveal reveal;
    PanelSwitch desktopLyrics;
    NowPlayingPanel panel{engine, desktopLyrics};
    std::unique_ptr<LibraryScreen> screen;
};

}  // namespace

TEST_F(LibraryViewTest, TheSidebarsArtistEntryListsThatArtistsSongs) {
    ASSERT_EQ(fixture.library().songs().size(), 4);
    ASSERT_EQ(screen->filtered().size(), 4);
    auto view = show();
    xserver::screenshot(QStringLiteral("library-view-all"), view->winId());

    chooseInSidebar(*view, LibraryFilter::artist(QStringLiteral("The Tides")));
    ASSERT_TRUE(waitUntil([&] { return screen->filter() == LibraryFilter::artist(QStringLiteral("The Tides")); }));
    EXPECT_EQ(screen->filtered().size(), 2);
    settle(*view);
    xserver::screenshot(QStringLiteral("library-view-sidebar-artist"), view->winId());

    chooseInSidebar(*view, LibraryFilter::all());
    EXPECT_TRUE(waitUntil([&] { return screen->filtered().size() == 4; }));
}

TEST_F(LibraryViewTest, KeysInTheSearchFieldEditTheSearchAndDeleteNoSong) {
    auto view = show();
    QQuickItem* songs = named(*view, "songList");
    ASSERT_TRUE(songs);
    click(*view, rowItem(songs, 3));  // a selected song, which the keys in the search field must not delete
    ASSERT_TRUE(waitUntil([&] { return screen->selection().size() == 1; }));
    click(*view, named(*view, "searchField"));
    type(QStringLiteral("moonx"));
    ASSERT_TRUE(waitUntil([&] { return screen->search() == QStringLiteral("moonx"); }));
    EXPECT_TRUE(screen->filtered().isEmpty());
    key(QStringLiteral("BackSpace"));
    ASSERT_TRUE(waitUntil([&] { return screen->search() == QStringLiteral("moon"); }));
    key(QStringLiteral("Home"));
    key(QStringLiteral("Delete"));
    ASSERT_TRUE(waitUntil([&] { return screen->search() == QStringLiteral("oon"); }));
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(fixture.library().songs().size(), 4);
    ASSERT_EQ(screen->filtered().size(), 1);
    EXPECT_EQ(screen->filtered().first().title, QStringLiteral("Moonlight Drive"));
    settle(*view);
    xserver::screenshot(QStringLiteral("library-view-search"), view->winId());

    click(*view, named(*view, "clearSearchButton"));
    EXPECT_TRUE(waitUntil([&] { return screen->search().isEmpty() && screen->filtered().size() == 4; }));
}

TEST_F(LibraryViewTest, ADoubleClickPlaysTheSongAndThePanelShowsItsCoverAndLyrics) {
    auto view = show();
    QQuickItem* songs = named(*view, "songList");
    ASSERT_TRUE(songs);
    doubleClick(*view, rowItem(songs, screen->songs()->rowOf(fixture.song(QStringLiteral("Moonlight Drive")).id)));
    ASSERT_TRUE(waitUntil([&] { return engine.isPlaying() && engine.currentSong(); }));
    files.last().time = 11;
    EXPECT_EQ(engine.currentSong()->title, QStringLiteral("Moonlight Drive"));
    EXPECT_EQ(named(*view, "panelTitle")->property("text").toString(), QStringLiteral("Moonlight Drive"));
    ASSERT_TRUE(waitUntil([&] { return panel.lyrics()->activeIndexOrMinusOne() == 2; }))
        << "the line of 0:10 is sung at 0:11";
    EXPECT_TRUE(named(*view, "panelLyrics")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return named(*view, "panelArtwork")->property("showsCover").toBool(); }));
    settle(*view);
    xserver::screenshot(QStringLiteral("library-view-playing"), view->winId());
}

TEST_F(LibraryViewTest, ARowsContextMenuIsARealPopupMenuFromPlayToDelete) {
    auto view = show();
    QQuickItem* songs = named(*view, "songList");
    ASSERT_TRUE(songs);
    pointer(*view, rowItem(songs, 0), {QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    QStringList entries;
    for (QAction* action : QApplication::activePopupWidget()->actions())
        if (!action->isSeparator()) entries << action->text();
    EXPECT_EQ(entries.first(), localized(QStringLiteral("common.play")));
    EXPECT_EQ(entries.last(), localized(QStringLiteral("common.delete")));
    ASSERT_TRUE(waitUntil([] {
        const QWidget* menu = QApplication::activePopupWidget();
        return menu && menu->windowHandle() && menu->windowHandle()->isExposed();
    }));
    xserver::screenshot(QStringLiteral("library-view-context-menu"));
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
}

TEST_F(LibraryViewTest, ANewCategoryFromTheSidebarTakesTheSongsChosenInTheAddSongsSheet) {
    auto view = show();
    QQuickItem* sidebar = named(*view, "sidebarList");
    ASSERT_TRUE(sidebar);
    prompt.texts.push_back(QStringLiteral("  Favourites "));
    const QList<SidebarModel::Entry>& sidebarEntries = screen->sidebar()->entries();
    const auto header = std::find_if(sidebarEntries.begin(), sidebarEntries.end(), [](const SidebarModel::Entry& e) { return e.isHeader && e.section == 2; });
    QQuickItem* categoriesHeader = rowItem(sidebar, int(header - sidebarEntries.begin()));
    click(*view, categoriesHeader->findChild<QQuickItem*>(QStringLiteral("addCategoryButton")));
    ASSERT_TRUE(waitUntil([&] { return fixture.library().categories() == QStringList{QStringLiteral("Favourites")}; }));
    chooseInSidebar(*view, LibraryFilter::category(QStringLiteral("Favourites")));
    ASSERT_TRUE(waitUntil([&] { return screen->toolbar()->showAddSongs(); }));

    // Cancelled, the sheet adds nothing; then Sunrise chosen in it and added with the default button.
    ASSERT_TRUE(clickUntil(*view, "addSongsButton", [&] { return screen->addSongsSheet() != nullptr; }));
    ready(shown(*view, "sheetList"));
    key(QStringLiteral("Escape"));  // the sheet's Cancel
    ASSERT_TRUE(waitUntil([&] { return screen->addSongsSheet() == nullptr; }));
    EXPECT_TRUE(screen->filtered().isEmpty());
    click(*view, ready(shown(*view, "addSongsButton")));
    ASSERT_TRUE(waitUntil([&] { return screen->addSongsSheet() != nullptr; }));
    QQuickItem* candidates = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (candidates = shown(*view, "sheetList")) && candidates->width() > 0; }));
    const int sunriseCandidate = screen->addSongsSheet()->rows()->rowOf(fixture.song(QStringLiteral("Sunrise")).id);
    click(*view, ready(rowItem(candidates, sunriseCandidate)));
    ASSERT_TRUE(waitUntil([&] { return screen->addSongsSheet()->canAdd(); }));
    settle(*view);
    xserver::screenshot(QStringLiteral("library-view-add-songs-sheet"), view->winId());
    key(QStringLiteral("Return"));  // the default button of the sheet
    ASSERT_TRUE(waitUntil([&] { return screen->addSongsSheet() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return screen->filtered().size() == 1; }));
    EXPECT_EQ(fixture.song(QStringLiteral("Sunrise")).categories, QStringList{QStringLiteral("Favourites")});
    EXPECT_TRUE(waitUntil([&] { return indexOnDisk().value(QStringLiteral("Sunrise.flac"))[QStringLiteral("categories")]
                                                    == QJsonArray{QStringLiteral("Favourites")}; }));
}

// Delete in the list (not the search field) moves the selected song to the Trash after the question,
// and its entry leaves the index on disk.
TEST_F(LibraryViewTest, DeleteInTheListMovesTheSelectedSongToTheTrashAfterTheQuestion) {
    auto view = show();
    QQuickItem* songs = named(*view, "songList");
    ASSERT_TRUE(songs);
    const int sunrise = screen->songs()->rowOf(fixture.song(QStringLiteral("Sunrise")).id);
    const QUuid sunriseId = fixture.song(QStringLiteral("Sunrise")).id;
    // The list takes the keys once its row was clicked: only then does Delete go to it.
    for (int attempt = 0; attempt < 5 && !(songs->hasActiveFocus() && screen->selection() == QSet<QUuid>{sunriseId});
         ++attempt) {
        click(*view, ready(rowItem(songs, sunrise)));
        waitUntil([&] { return songs->hasActiveFocus() && screen->selection() == QSet<QUuid>{sunriseId}; },
                           5000);
    }
    ASSERT_TRUE(songs->hasActiveFocus() && screen->selection().size() == 1);
    prompt.confirms.push_back(true);
    key(QStringLiteral("Delete"));
    ASSERT_TRUE(waitUntil([&] { return !onDisk(QStringLiteral("Sunrise.flac")); }));
    ASSERT_TRUE(waitUntil([&] { return fixture.library().songs().size() == 3; }));
    EXPECT_EQ(prompt.asked.size(), 1) << "the deletion";
    EXPECT_TRUE(onDisk(QStringLiteral("Moonlight Drive.flac")));
    ASSERT_TRUE(waitUntil([&] { return !indexOnDisk().contains(QStringLiteral("Sunrise.flac")); }));
    EXPECT_EQ(QSet<QString>(indexOnDisk().keyBegin(), indexOnDisk().keyEnd()),
              (QSet<QString>{QStringLiteral("Moonlight Drive.flac"), QStringLiteral("月亮代表我的心.flac"), QStringLiteral("long.flac")}));
    // In the freedesktop Trash: the file, and the info file that names where it came from.
    const QString trash = QFileInfo(fixture.trash()).path();
    EXPECT_EQ(readFile(trash + QStringLiteral("/files/Sunrise.flac")), QByteArrayLiteral("audio of Sunrise.flac"));
    const QStringList info = QString::fromUtf8(readFile(trash + QStringLiteral("/info/Sunrise.flac.trashinfo"))).split(QLatin1Char('\n'));
    ASSERT_FALSE(info.isEmpty());
    EXPECT_EQ(info.first(), QStringLiteral("[Trash Info]"));
    const QStringList paths = info.filter(QRegularExpression(QStringLiteral("^Path=")));
    ASSERT_EQ(paths.size(), 1) << info.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QUrl::fromPercentEncoding(paths.first().mid(5).toUtf8()), fixture.root() + QStringLiteral("/Sunrise.flac"));
    EXPECT_EQ(info.filter(QRegularExpression(QStringLiteral("^DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))).size(), 1)
        << info.join(QLatin1Char('|')).toStdString();
}

// Two files imported through the file dialog, their paths typed as a user types them: copied to the
// top of the library folder, the originals left, and entered in the index on disk with their tags.
TEST_F(LibraryViewTest, FilesImportedThroughTheDialogAreCopiedIntoTheLibraryWithTheirTags) {
    auto view = show();
    QTemporaryDir downloads;
    const QString flacSource = downloads.path() + QStringLiteral("/Harbour Lights.flac");
    const QString mp3Source = downloads.path() + QStringLiteral("/Field Notes.mp3");
    makeFlac(flacSource, 1, 44100, 2, QStringLiteral("Harbour Lights"), QStringLiteral("The Tides"), QStringLiteral("Night Songs"));
    makeMp3(mp3Source, 1);
    chooseInSidebar(*view, LibraryFilter::local());
    ASSERT_TRUE(waitUntil([&] { return screen->toolbar()->showImport(); }));
    DialogUser user({{localized(QStringLiteral("library.import_panel_message")),
                      QStringLiteral("\"%1\" \"%2\"").arg(flacSource, mp3Source)}});
    ASSERT_TRUE(clickUntil(*view, "importButton", [&] { return user.came(); }));
    ASSERT_TRUE(user.answeredAll()) << "the file dialog did not come, or did not take the answer";
    ASSERT_TRUE(waitUntil([&] { return fixture.library().songs().size() == 6; }));
    EXPECT_EQ(readFile(fixture.root() + QStringLiteral("/Harbour Lights.flac")), readFile(flacSource));
    EXPECT_EQ(readFile(fixture.root() + QStringLiteral("/Field Notes.mp3")), readFile(mp3Source));
    EXPECT_TRUE(QFile::exists(flacSource) && QFile::exists(mp3Source));
    ASSERT_TRUE(waitUntil([&] { return indexOnDisk().size() == 6; }));
    const QJsonObject harbour = indexOnDisk().value(QStringLiteral("Harbour Lights.flac"));
    EXPECT_EQ(harbour[QStringLiteral("title")].toString(), QStringLiteral("Harbour Lights"));
    EXPECT_EQ(harbour[QStringLiteral("artist")].toString(), QStringLiteral("The Tides"));
    EXPECT_EQ(harbour[QStringLiteral("album")].toString(), QStringLiteral("Night Songs"));
    EXPECT_NEAR(harbour[QStringLiteral("duration")].toDouble(), 1.0, 0.05);
    EXPECT_FALSE(harbour[QStringLiteral("recorded")].toBool());
    EXPECT_EQ(harbour[QStringLiteral("fileSize")].toInteger(), QFileInfo(flacSource).size());
    const QJsonObject notes = indexOnDisk().value(QStringLiteral("Field Notes.mp3"));
    EXPECT_EQ(notes[QStringLiteral("title")].toString(), QStringLiteral("Field Notes")) << "an untagged file is named after its file";
    EXPECT_GT(notes[QStringLiteral("duration")].toDouble(), 0.9);
    ASSERT_TRUE(waitUntil([&] { return screen->filtered().size() == 6; })) << "the local songs";
    settle(*view);
    xserver::screenshot(QStringLiteral("library-view-imported"), view->winId());
}

// The export from the toolbar with the application's exporter and our collection program: the sheet
// while it runs and after, the exported songs marked in the library, its index and the list, and the
// marks of a run kept when the screen is rebuilt for another language while the run goes on.
TEST_F(LibraryViewTest, ExportFromTheToolbarMarksTheExportedSongs) {
    // Real audio: a FLAC converted on the way, an MP3 handed over as it is, a FLAC for the second run.
    // Sunrise holds a few bytes and no audio: its conversion fails.
    const QString root = fixture.root();
    makeFlac(root + QStringLiteral("/Harbour Lights.flac"), 20, 44100, 2, QStringLiteral("Harbour Lights"),
             QStringLiteral("The Tides"), QStringLiteral("Night Songs"));
    writeFile(root + QStringLiteral("/Harbour Lights.lrc"), QByteArrayLiteral("[00:01.00]Lights on the harbour\n"));
    makeMp3(root + QStringLiteral("/Field Notes.mp3"), 2);
    makeFlac(root + QStringLiteral("/Low Tide.flac"), 20, 48000, 2, QStringLiteral("Low Tide"), QStringLiteral("The Tides"));
    fixture.rescan();
    ASSERT_EQ(fixture.library().songs().size(), 7);
    const Song harbour = fixture.song(QStringLiteral("Harbour Lights"));
    const Song notes = fixture.song(QStringLiteral("Field Notes"));
    const Song sunrise = fixture.song(QStringLiteral("Sunrise"));
    const Song lowTide = fixture.song(QStringLiteral("Low Tide"));
    const QString collection = AppleMusicBridge::Setup::fromPreferences().collectionDir;
    const auto marked = [&](const QList<Song>& songs, const Song& song) {
        for (const Song& listed : songs)
            if (listed.id == song.id) return listed.appleMusicSyncedAt.has_value();
        ADD_FAILURE() << "not listed: " << song.displayName().toStdString();
        return false;
    };
    const auto markedOnDisk = [](const Song& song) {
        return indexOnDisk().value(song.relativePath).contains(QStringLiteral("appleMusicSyncedAt"));
    };

    auto view = show();
    QQuickItem* songs = named(*view, "songList");
    click(*view, rowItem(songs, screen->songs()->rowOf(harbour.id)));
    for (const Song& song : {notes, sunrise})
        pointer(*view, rowItem(songs, screen->songs()->rowOf(song.id)),
                {QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("click"), QStringLiteral("1"),
                 QStringLiteral("keyup"), QStringLiteral("ctrl")});
    ASSERT_TRUE(waitUntil([&] { return screen->selection().size() == 3; }));
    prompt.confirms.push_back(true);
    click(*view, ready(shown(*view, "exportButton")));
    ASSERT_TRUE(waitUntil([&] { return screen->exportSheet() != nullptr; }));
    EXPECT_EQ(prompt.asked.last(), QStringLiteral("confirm|") + localized(QStringLiteral("library.sync_confirm_title")) + QLatin1Char('|')
                                       + localized(QStringLiteral("library.sync_confirm_message"), 3) + QLatin1Char('|')
                                       + localized(QStringLiteral("library.sync_to_apple_music")));

    // While it runs: the progress and the song at work.
    if (exporter.isRunning()) {
        waitUntil([&] { return exporter.progress() > 0 || !exporter.isRunning(); });
        if (exporter.isRunning()) {
            EXPECT_TRUE(shown(*view, "exportProgress") != nullptr);
        }
        xserver::screenshot(QStringLiteral("library-export-running"), view->winId());
    }
    ASSERT_TRUE(waitUntil([&] { return !exporter.isRunning() && exporter.summary(); }, 180000));

    // After: the counts and the failure; the exported songs marked everywhere, the failed one not.
    ASSERT_TRUE(screen->exportSheet()->hasSummary());
    EXPECT_EQ(shown(*view, "exportDoneMessage")->property("text").toString(), localized(QStringLiteral("library.sync_done_message"), 2, 0, 1));
    ASSERT_EQ(screen->exportSheet()->failureLines().size(), 1);
    EXPECT_TRUE(screen->exportSheet()->failureLines().first().startsWith(sunrise.displayName() + QStringLiteral(": ")));
    // A run with a failure says so; the folder the songs went to is named and can be shown.
    EXPECT_EQ(shown(*view, "exportTitle")->property("text").toString(), localized(QStringLiteral("library.sync_partial_title")));
    EXPECT_EQ(shown(*view, "exportFolderLine")->property("text").toString(),
              localized(QStringLiteral("library.sync_collection_folder"), collection));
    EXPECT_EQ(shown(*view, "exportShowFolder")->property("text").toString(), localized(QStringLiteral("common.show_in_finder")));
    EXPECT_EQ(entriesOf(collection),
              (QStringList{QStringLiteral("Field Notes.mp3"), QStringLiteral("Harbour Lights.m4a")}));
    EXPECT_TRUE(marked(fixture.library().songs(), harbour));
    EXPECT_TRUE(marked(fixture.library().songs(), notes));
    EXPECT_FALSE(marked(fixture.library().songs(), sunrise));
    EXPECT_TRUE(marked(screen->filtered(), harbour) && marked(screen->filtered(), notes));
    ASSERT_TRUE(waitUntil([&] { return markedOnDisk(harbour) && markedOnDisk(notes); }));
    EXPECT_FALSE(markedOnDisk(sunrise));
    settle(*view);
    xserver::screenshot(QStringLiteral("library-export-done"), view->winId());

    // Return closes the result; closing clears the summary.
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return screen->exportSheet() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !exporter.summary(); }));

    // The screen made again for another language lists the marks as they were.
    rebuild(view, LanguageManager::AppLanguage::chinese);
    EXPECT_TRUE(marked(screen->filtered(), harbour) && marked(screen->filtered(), notes));
    EXPECT_FALSE(marked(screen->filtered(), sunrise));

    // A second run; the screen is rebuilt while it runs, and the new one shows no sheet. Its song is
    // still marked when the run ends.
    songs = named(*view, "songList");
    click(*view, rowItem(songs, screen->songs()->rowOf(lowTide.id)));
    ASSERT_TRUE(waitUntil([&] { return screen->selection().size() == 1; }));
    prompt.confirms.push_back(true);
    click(*view, ready(shown(*view, "exportButton")));
    ASSERT_TRUE(waitUntil([&] { return screen->exportSheet() != nullptr; }));
    ASSERT_TRUE(exporter.isRunning()) << "a run ends on the main thread, which is here";
    rebuild(view, LanguageManager::AppLanguage::english);
    EXPECT_EQ(screen->exportSheet(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !exporter.isRunning() && exporter.summary(); }, 180000));
    EXPECT_EQ(exporter.summary()->succeeded, 1);
    EXPECT_TRUE(marked(fixture.library().songs(), lowTide));
    EXPECT_TRUE(marked(screen->filtered(), lowTide));
    ASSERT_TRUE(waitUntil([&] { return markedOnDisk(lowTide); }));
    EXPECT_TRUE(markedOnDisk(harbour) && markedOnDisk(notes));
}

TEST_F(LibraryViewTest, PlayerBarDrivesThePlayerAndShowsItsState) {
    AppState state;
    PlayerBar bar(engine, state, desktopLyrics);
    auto view = showPlayerBar(bar);
    EXPECT_FALSE(named(*view, "playButton")->property("enabled").toBool()) << "nothing loaded";
    EXPECT_FALSE(named(*view, "nextButton")->property("enabled").toBool()) << "empty queue";

    engine.play(fixture.song(QStringLiteral("月亮代表我的心")), screen->filtered());
    ASSERT_TRUE(waitUntil([&] { return named(*view, "playButton")->property("enabled").toBool(); }));
    EXPECT_EQ(named(*view, "barTitle")->property("text").toString(), QStringLiteral("月亮代表我的心"));

    click(*view, named(*view, "playButton"));
    ASSERT_TRUE(waitUntil([&] { return !engine.isPlaying(); })) << "the button pauses";
    click(*view, named(*view, "shuffleButton"));
    ASSERT_TRUE(waitUntil([&] { return engine.shuffle(); }));
    click(*view, named(*view, "muteButton"));
    ASSERT_TRUE(waitUntil([&] { return engine.volume() == 0; })) << "the receiver is idle: the player's volume";
    EXPECT_DOUBLE_EQ(bar.lastVolume(), 0.8);
    click(*view, named(*view, "desktopLyricsButton"));
    ASSERT_TRUE(waitUntil([&] { return desktopLyrics.visible; }));
    pointer(*view, named(*view, "barTitle"), {});  // the tooltip closes; in this short window it covers the buttons
    settle(*view);
    xserver::screenshot(QStringLiteral("player-bar"), view->winId());
    click(*view, named(*view, "muteButton"));
    ASSERT_TRUE(waitUntil([&] { return engine.volume() == 0.8; })) << engine.volume() << " muted " << bar.muted();
}

// A double click on a song whose file is gone: the player bar says why under the title, in the error's
// red, where the user looks; the next song that plays takes the message away.
TEST_F(LibraryViewTest, ThePlayerBarShowsWhyASongDoesNotPlay) {
    AppState state;
    PlayerBar bar(engine, state, desktopLyrics);
    auto barView = showPlayerBar(bar);
    auto view = show();
    QQuickItem* songs = named(*view, "songList");
    QQuickItem* subtitle = named(*barView, "barSubtitle");
    ASSERT_TRUE(songs && subtitle);

    const Song sunrise = fixture.song(QStringLiteral("Sunrise"));
    ASSERT_TRUE(QFile::remove(fixture.root() + QStringLiteral("/Sunrise.flac")));
    doubleClick(*view, rowItem(songs, screen->songs()->rowOf(sunrise.id)));
    const QString error = localized(QStringLiteral("error.file_not_found"), sunrise.relativePath);
    ASSERT_TRUE(waitUntil([&] { return subtitle->property("text").toString() == error; }))
        << subtitle->property("text").toString().toStdString();
    EXPECT_EQ(subtitle->property("color").value<QColor>(), bar.errorColor());
    EXPECT_TRUE(subtitle->isVisible());
    // Drawn in red: the pixels of the line under the title, once the screen shows the frame.
    const QRect line = subtitle->mapRectToScene(QRectF(0, 0, subtitle->width(), subtitle->height())).toAlignedRect();
    const auto redPixels = [&] {
        const QImage shot(xserver::screenshot(QStringLiteral("player-bar-error"), barView->winId()));
        int red = 0;
        for (int y = line.top(); y <= line.bottom(); ++y)
            for (int x = line.left(); x <= line.right(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                if (pixel.red() - pixel.green() > 60 && pixel.red() - pixel.blue() > 60) ++red;
            }
        return red;
    };
    EXPECT_TRUE(waitUntil([&] { return redPixels() > 20; })) << "the error is drawn in its colour";

    doubleClick(*view, rowItem(songs, screen->songs()->rowOf(fixture.song(QStringLiteral("Moonlight Drive")).id)));
    ASSERT_TRUE(waitUntil([&] { return subtitle->property("text").toString() == QStringLiteral("The Tides"); }));
    EXPECT_NE(subtitle->property("color").value<QColor>(), bar.errorColor());
}

// The library's part of the main window at its default size (1060 wide, under the top bar and over
// the player bar) and at its minimum width.
constexpr QSize defaultLibrarySize{1060, 560};
constexpr QSize minimumLibrarySize{900, 520};

TEST_F(LibraryViewTest, KeysMoveTheSelectionAndTheSidebar) {
    auto view = show(defaultLibrarySize);
    QQuickItem* songs = named(*view, "songList");
    QQuickItem* sidebar = named(*view, "sidebarList");
    const auto selectedRows = [&] {
        QList<int> rows;
        for (int row = 0; row < screen->filtered().size(); ++row)
            if (screen->selection().contains(screen->filtered()[row].id)) rows << row;
        return rows;
    };
    click(*view, rowItem(songs, 0));
    ASSERT_TRUE(waitUntil([&] { return selectedRows() == QList<int>{0}; }));
    struct Step {
        const char* keys;
        QList<int> rows;
    };
    const Step steps[] = {
        {"Down", {1}}, {"shift+Down", {1, 2}}, {"shift+Down", {1, 2, 3}}, {"shift+Up", {1, 2}},
        {"Up", {1}},   {"Up", {0}},            {"Up", {0}},               {"End", {3}},
        {"shift+Home", {0, 1, 2, 3}}, {"Down", {1}},
    };
    for (const Step& step : steps) {
        key(QString::fromLatin1(step.keys));
        EXPECT_TRUE(waitUntil([&] { return selectedRows() == step.rows; })) << step.keys;
    }
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return engine.currentSong().has_value(); }));
    EXPECT_EQ(engine.currentSong()->id, screen->filtered()[1].id) << "Return plays the row the keyboard stands on";
    key(QStringLiteral("ctrl+a"));
    EXPECT_TRUE(waitUntil([&] { return selectedRows().size() == 4; }));

    // The sidebar: Down from "All" goes to "Local", then over the headers to the next section's entry.
    click(*view, rowItem(sidebar, screen->sidebar()->rowOf(LibraryFilter::all())));
    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitUntil([&] { return screen->filter() == LibraryFilter::local(); }));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitUntil([&] { return screen->filter() == LibraryFilter::artist(QStringLiteral("The Tides")); }))
        << "no categories: the artists come next";
    key(QStringLiteral("Up"));
    EXPECT_TRUE(waitUntil([&] { return screen->filter() == LibraryFilter::recorded(); }));
}

// With songs selected, the toolbar shows its controls with their texts at the default size in every
// language; only a narrower window turns it to symbols. Choosing songs never moves the list.
TEST_F(LibraryViewTest, TheToolbarKeepsItsTextsAtTheDefaultSize) {
    std::unique_ptr<QQuickView> view;
    for (const auto& [language, code] : kCheckedLanguages) {
        SCOPED_TRACE(code);
        for (const QSize size : {defaultLibrarySize, minimumLibrarySize}) {
            rebuild(view, language, size);
            QQuickItem* list = ready(named(*view, "songList"));
            ASSERT_TRUE(list);
            const qreal listTop = list->mapToScene(QPointF(0, 0)).y();
            screen->selectAll();
            QQuickItem* exportButton = ready(shown(*view, "exportButton"));
            ASSERT_TRUE(exportButton);
            EXPECT_EQ(list->mapToScene(QPointF(0, 0)).y(), listTop) << "a selection does not move the list";
            if (size == defaultLibrarySize) {
                EXPECT_FALSE(exportButton->property("compact").toBool());
                const QQuickItem* toolbar = shown(*view, "toolbar");
                const QQuickItem* pane = named(*view, "songPane");
                EXPECT_LE(toolbar->mapToItem(pane, QPointF(toolbar->width(), 0)).x(), pane->width())
                    << "the labelled toolbar stays inside its pane";
            }
            xserver::screenshot(QStringLiteral("library-toolbar-%1-%2").arg(QLatin1String(code)).arg(size.width()),
                                view->winId());
        }
    }
}

// The add-songs sheet is modal: the window behind is dimmed, the sheet stands on its own surface,
// centred, and Escape closes it.
TEST_F(LibraryViewTest, SheetsDimTheWindowAndStandOnTheirOwnSurface) {
    fixture.library().addCategory(QStringLiteral("Favourites"));
    auto view = show(defaultLibrarySize);
    ASSERT_TRUE(waitUntil([&] { return screen->sidebar()->rowOf(LibraryFilter::category(QStringLiteral("Favourites"))) >= 0; }));
    click(*view, rowItem(named(*view, "sidebarList"), screen->sidebar()->rowOf(LibraryFilter::category(QStringLiteral("Favourites")))));
    ASSERT_TRUE(waitUntil([&] { return screen->toolbar()->showAddSongs(); }));
    QQuickItem* addSongs = ready(shown(*view, "addSongsButton"));
    ASSERT_TRUE(addSongs);
    click(*view, addSongs);
    QQuickItem* surface = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        surface = view->rootObject()->window()->contentItem()->findChild<QQuickItem*>(QStringLiteral("sheetSurface"));
        if (!surface) {
            QList<QQuickItem*> found;
            collectNamed(view->contentItem(), QStringLiteral("sheetSurface"), found);
            surface = found.isEmpty() ? nullptr : found.first();
        }
        return surface && surface->isVisible() && surface->width() > 0;
    }));
    settle(*view);
    xserver::screenshot(QStringLiteral("library-add-songs-sheet"), view->winId());
    QObject* sheet = view->rootObject()->findChild<QObject*>(QStringLiteral("addSongsSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->property("modal").toBool());
    EXPECT_TRUE(sheet->property("dim").toBool());
    const QPointF topLeft = surface->mapToScene(QPointF(0, 0));
    EXPECT_NEAR(topLeft.x() + surface->width() / 2, view->width() / 2.0, 2) << "centred";
    EXPECT_NEAR(topLeft.y() + surface->height() / 2, view->height() / 2.0, 2) << "centred";
    // Pixels: the list behind the sheet is darker than it was (the dimming); the sheet is lighter than that.
    const QImage shot(xserver::screenshot(QStringLiteral("library-add-songs-sheet-pixels"), view->winId()));
    ASSERT_FALSE(shot.isNull());
    const QColor behind = shot.pixelColor(10, shot.height() - 10);
    const QColor onSheet = shot.pixelColor(int(topLeft.x()) + 30, int(topLeft.y() + surface->height()) - 25);
    EXPECT_LT(behind.lightness(), 200) << "the window behind is dimmed";
    EXPECT_GT(onSheet.lightness(), behind.lightness() + 40) << "the sheet stands out";
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return !screen->showingAddSheet(); }));
}

// The add-songs sheet (English, German) and the export sheet while it runs (German, Chinese) in a window
// of the default and of the minimum size: the sheet stands whole in the window, and every text and button
// of it on its surface, none cut short.
TEST_F(LibraryViewTest, SheetsFitTheWindowInEveryLanguageAndSize) {
    using Language = LanguageManager::AppLanguage;
    fixture.library().addCategory(QStringLiteral("Favourites"));
    ScriptedExport scripted;
    struct Case {
        Language language;
        const char* code;
        bool addSongs;  // else the export sheet
    };
    const Case cases[] = {
        {Language::english, "en", true}, {Language::german, "de", true},
        {Language::german, "de", false}, {Language::chinese, "zh", false},
    };
    std::unique_ptr<QQuickView> view;
    for (const Case& c : cases) {
        for (const QSize size : {QSize(1060, 660), QSize(900, 620)}) {
            const QString name = QStringLiteral("sheet-%1-%2-%3")
                                     .arg(QLatin1String(c.addSongs ? "add-songs" : "export"), QLatin1String(c.code))
                                     .arg(size.width());
            SCOPED_TRACE(name.toStdString());
            LanguageManager::shared().setPreferredLanguage(c.language);
            view.reset();
            screen = std::make_unique<LibraryScreen>(fixture.library(), engine, scripted, prompt, reveal);
            view = show(size);
            if (c.addSongs) {
                // The empty category says how to fill it, on lines that stay inside the list's pane.
                screen->setFilter(LibraryFilter::category(QStringLiteral("Favourites")));
                QQuickItem* empty = named(*view, "emptyText");
                QQuickItem* pane = named(*view, "songPane");
                ASSERT_TRUE(waitUntil([&] { return empty->isVisible() && empty->property("text") == screen->emptyText(); }));
                EXPECT_TRUE(pane->mapRectToScene(QRectF(0, 0, pane->width(), pane->height()))
                                .contains(empty->mapRectToScene(QRectF(0, 0, empty->width(), empty->height()))));
                EXPECT_LE(empty->property("contentWidth").toDouble(), empty->width() + 0.5);
                settle(*view);
                xserver::screenshot(name + QStringLiteral("-empty-category"), view->winId());
                screen->openAddSongs();
                screen->addSongsSheet()->toggleRow(0, false);
            } else {
                screen->selectAll();
                prompt.confirms.push_back(true);
                scripted.fraction = 0.4;
                scripted.status = localized(QStringLiteral("library.sync_status_converting")) + QStringLiteral(" 月亮代表我的心.flac");
                screen->exportSelected();
            }
            QObject* sheet = view->rootObject()->findChild<QObject*>(QLatin1String(c.addSongs ? "addSongsSheet" : "exportSheet"));
            ASSERT_TRUE(sheet);
            const int texts = expectSheetFits(*view, sheet);
            EXPECT_GE(texts, 4);
            xserver::screenshot(name, view->winId());
            if (c.addSongs) {
                screen->addSongsSheet()->cancel();
            } else {
                scripted.running = false;
                screen->closeExportSheet();
            }
        }
    }
    view.reset();
    screen = makeScreen();
}

// Several KDE Connect devices: the user picks one from a menu, and every file goes to that one.
TEST_F(LibraryViewTest, SharingAsksWhichDeviceWhenThereAreSeveral) {
    QTemporaryDir bin;
    const QString program = bin.path() + QStringLiteral("/kdeconnect-cli");
    writeFile(program, "#!/bin/sh\n"
                       "if [ \"$1\" = --list-available ]; then echo phone-1 Pixel; echo tab-2 Tablet; exit 0; fi\n"
                       "printf '%s|' \"$@\" >> \"$0.args\"; echo >> \"$0.args\"\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + savedPath);
    auto view = show(defaultLibrarySize);
    click(*view, rowItem(named(*view, "songList"), 0));
    ASSERT_TRUE(waitUntil([&] { return screen->selection().size() == 1; }));
    screen->shareSelected(false);  // the share menu's "audio only"
    QQuickItem* second = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QList<QQuickItem*> found;
        collectNamed(view->contentItem(), QStringLiteral("device1"), found);
        second = found.isEmpty() ? nullptr : found.first();
        return second && second->isVisible() && second->width() > 0;
    }));
    EXPECT_EQ(second->property("text").toString(), QStringLiteral("Tablet"));
    settle(*view);
    xserver::screenshot(QStringLiteral("library-share-devices"), view->winId());
    EXPECT_FALSE(QFile::exists(program + QStringLiteral(".args"))) << "nothing goes before the choice";
    click(*view, second);
    const QString shared = QStringLiteral("--device|tab-2|--share|%1/%2|").arg(fixture.root(), screen->filtered()[0].relativePath);
    EXPECT_TRUE(waitUntil([&] { return QString::fromUtf8(readFile(program + QStringLiteral(".args"))).trimmed() == shared; }))
        << readFile(program + QStringLiteral(".args")).toStdString();
    qputenv("PATH", savedPath);
}

// The record screen at the window's minimum size scrolls down to the last line of its hint, in every
// language, and fills a taller window without scrolling.
TEST(RecordViewTest, TheLastLineOfTheHintCanBeScrolledTo) {
    AppState state;
    for (const auto& [language, code] : kCheckedLanguages) {
        SCOPED_TRACE(code);
        LanguageManager::shared().setPreferredLanguage(language);
        // The record screen's part of the window: all of it under the top bar.
        for (const QSize size : {QSize(900, 575), QSize(1060, 615)}) {
            RecordScreen screen(state, [] {}, [] {});
            auto view = makeView(QStringLiteral("Tundra.Screens"), QStringLiteral("RecordView"),
                                 {{QStringLiteral("screen"), QVariant::fromValue(&screen)}}, size,
                                 [](QQmlEngine& engine) { ArtworkProvider::install(engine); });
            view->setPosition(40, 40);
            showAndWait(*view);
            QQuickItem* scroll = named(*view, "recordScroll");
            QQuickItem* hint = named(*view, "hintStream");
            ASSERT_TRUE(scroll && hint);
            settle(*view);
            // Scroll to the end, as far as the scroll bar goes.
            QObject* flickable = scroll->property("contentItem").value<QObject*>();
            ASSERT_TRUE(flickable);
            const double end = flickable->property("contentHeight").toDouble() - flickable->property("height").toDouble();
            if (end > 0) flickable->setProperty("contentY", end);
            settle(*view);
            const QPointF bottom = hint->mapToScene(QPointF(0, hint->height()));
            EXPECT_LE(bottom.y(), view->height() - 10) << "the hint's last line and the margin below it are reachable";
            EXPECT_GT(bottom.y(), view->height() - 40) << "the hint stands at the bottom";
            xserver::screenshot(QStringLiteral("record-view-%1-%2").arg(QLatin1String(code)).arg(size.width()), view->winId());
        }
    }
    LanguageManager::shared().setPreferredLanguage(LanguageManager::AppLanguage::english);
}

// The status line and the error notice on screen change with a live language switch, with no new
// status or error from the receiver.
TEST(RecordViewTest, TheStatusLineFollowsALiveLanguageSwitch) {
    auto& languages = LanguageManager::shared();
    languages.setPreferredLanguage(LanguageManager::AppLanguage::english);
    AppState state;
    state.setMessageKey(QStringLiteral("receiver.status.stopped"));
    state.setLastError(LocalizedText::fromKey(QStringLiteral("receiver.error.ptp_port_occupied")));
    RecordScreen screen(state, [] {}, [] {});
    auto view = makeView(QStringLiteral("Tundra.Screens"), QStringLiteral("RecordView"),
                         {{QStringLiteral("screen"), QVariant::fromValue(&screen)}}, QSize(900, 575),
                         [](QQmlEngine& engine) { ArtworkProvider::install(engine); });
    view->setPosition(40, 40);
    showAndWait(*view);
    QQuickItem* status = named(*view, "statusLine");
    QQuickItem* notice = named(*view, "errorNotice");
    ASSERT_TRUE(status && notice);
    EXPECT_TRUE(notice->isVisible());
    const std::pair<LanguageManager::AppLanguage, QString> switches[] = {
        {LanguageManager::AppLanguage::english, QStringLiteral("Receiver stopped")},
        {LanguageManager::AppLanguage::german, QStringLiteral("Empfänger gestoppt")},
        {LanguageManager::AppLanguage::chinese, QStringLiteral("接收端已停止")},
    };
    for (const auto& [language, text] : switches) {
        languages.setPreferredLanguage(language);
        EXPECT_TRUE(waitUntil([&] { return status->property("text").toString() == text; }))
            << status->property("text").toString().toStdString();
        EXPECT_EQ(notice->property("text").toString(), localized(QStringLiteral("receiver.error.ptp_port_occupied")));
        EXPECT_NE(notice->property("text").toString(), QStringLiteral("receiver.error.ptp_port_occupied"));
        settle(*view);
        xserver::screenshot(QStringLiteral("record-view-status-%1").arg(languages.currentLanguageCode()), view->winId());
    }
    languages.setPreferredLanguage(LanguageManager::AppLanguage::english);
}

namespace {

// A screenshot's name, marked when the display is scaled.
QString shotName(const QString& name) {
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
    return scale.isEmpty() ? name : name + QStringLiteral("-scale") + scale;
}

}  // namespace

// The export summary after a run in which every song failed, and after one whose collection folder
// cannot be made (ENOENT under /proc), in English, German and Chinese at the default and the minimum
// size: the title says the export failed, the folder's reason is in the UI language with "Choose
// Folder…" beside it, the folder the songs were to go to is named, and every text fits the sheet.
TEST_F(LibraryViewTest, TheExportSummarySaysWhatFailedInTheUiLanguage) {
    using Language = LanguageManager::AppLanguage;
    const QString key = QString::fromLatin1(AppleMusicBridge::collectionSettingKey);
    const QString unusable = QStringLiteral("/proc/tundra-music/Collection");
    const QString collection = AppleMusicBridge::Setup::fromPreferences().collectionDir;
    std::unique_ptr<QQuickView> view;
    for (const CheckedLanguage& c : kCheckedLanguages) {
        for (const QSize size : {QSize(1060, 660), QSize(900, 620)}) {
            for (const bool folderFails : {false, true}) {
                const QString name = shotName(QStringLiteral("export-summary-%1-%2-%3")
                                                  .arg(QLatin1String(folderFails ? "no-folder" : "all-failed"), QLatin1String(c.code))
                                                  .arg(size.width()));
                SCOPED_TRACE(name.toStdString());
                if (folderFails)
                    QSettings().setValue(key, unusable);
                else
                    QSettings().remove(key);
                LanguageManager::shared().setPreferredLanguage(c.language);
                view.reset();
                screen = makeScreen();
                view = show(size);
                screen->selectAll();
                prompt.confirms.push_back(true);
                screen->exportSelected();  // the fixture's files hold no audio: every conversion fails
                ASSERT_TRUE(waitUntil([&] { return !exporter.isRunning() && exporter.summary(); }, 180000));
                QObject* sheet = view->rootObject()->findChild<QObject*>(QStringLiteral("exportSheet"));
                ASSERT_TRUE(sheet);
                EXPECT_GE(expectSheetFits(*view, sheet), 4);
                EXPECT_EQ(shown(*view, "exportTitle")->property("text").toString(), localized(QStringLiteral("library.sync_failed_title")));
                EXPECT_EQ(exporter.summary()->succeeded, 0);
                QQuickItem* choose = named(*view, "exportChooseFolder");
                if (folderFails) {
                    const QString note = shown(*view, "exportFolderNote")->property("text").toString();
                    EXPECT_TRUE(note.contains(localized(QStringLiteral("library.collection_folder_cause.missing")))) << note.toStdString();
                    EXPECT_TRUE(note.contains(unusable));
                    EXPECT_TRUE(choose->isVisible());
                    EXPECT_EQ(choose->property("text").toString(), localized(QStringLiteral("library.sync_open_settings")));
                    EXPECT_EQ(exporter.summary()->failures.size(), 1) << "the run ended at the folder";
                } else {
                    EXPECT_FALSE(choose->isVisible());
                    EXPECT_EQ(exporter.summary()->failures.size(), screen->filtered().size());
                    EXPECT_EQ(shown(*view, "exportFolderLine")->property("text").toString(),
                              localized(QStringLiteral("library.sync_collection_folder"), collection));
                    EXPECT_FALSE(named(*view, "exportShowFolder")->isVisible()) << "nothing went there";
                }
                xserver::screenshot(name, view->winId());
                screen->closeExportSheet();
                ASSERT_TRUE(waitUntil([&] { return !exporter.summary(); }));
            }
        }
    }
    QSettings().remove(key);
    LanguageManager::shared().setPreferredLanguage(Language::english);
    view.reset();
    screen = makeScreen();
}

// The player bar's error follows the player: a song that breaks says why, and the next song that the end
// of a song moves on to takes the message away; at the end of the list the broken song stays where it
// broke with play shown; after a language switch the message reads in the new language.
TEST_F(LibraryViewTest, ThePlayerBarsErrorFollowsThePlayer) {
    using Language = LanguageManager::AppLanguage;
    AppState state;
    PlayerBar bar(engine, state, desktopLyrics);
    auto barView = showPlayerBar(bar);
    barView->setPosition(40, 40);  // the bar alone: at the top, where a scaled screen still shows it
    QQuickItem* subtitle = named(*barView, "barSubtitle");
    QQuickItem* play = named(*barView, "playButton");
    QQuickItem* elapsed = named(*barView, "elapsedText");
    ASSERT_TRUE(subtitle && play && elapsed);
    const Song moonlight = fixture.song(QStringLiteral("Moonlight Drive"));
    const Song sunrise = fixture.song(QStringLiteral("Sunrise"));
    const PlaybackFailure damaged{PlaybackFailure::Cause::damaged, QStringLiteral("Invalid data found when processing input")};
    const auto decodeError = [] {
        return localized(QStringLiteral("error.decode"), localized(QStringLiteral("error.cause.damaged")));
    };
    const auto subtitleReads = [&](const QString& text) {
        return waitUntil([&] { return subtitle->property("text").toString() == text; });
    };

    engine.setRepeatMode(PlayerEngine::RepeatMode::all);
    engine.play(moonlight, {moonlight, sunrise});
    ASSERT_TRUE(waitUntil([&] { return engine.isCurrent(moonlight) && !engine.isLoading(); }));
    files.last().breakAt(42, damaged);
    ASSERT_TRUE(waitUntil([&] { return engine.isCurrent(sunrise) && !engine.isLoading(); }));
    EXPECT_TRUE(subtitleReads(sunrise.artist)) << subtitle->property("text").toString().toStdString();
    EXPECT_NE(subtitle->property("color").value<QColor>(), bar.errorColor());
    EXPECT_EQ(play->property("symbol").toString(), QStringLiteral("pause.circle.fill"));

    engine.setRepeatMode(PlayerEngine::RepeatMode::off);
    files.last().breakAt(42, damaged);
    EXPECT_TRUE(subtitleReads(decodeError())) << subtitle->property("text").toString().toStdString();
    EXPECT_TRUE(waitUntil([&] { return play->property("symbol").toString() == QStringLiteral("play.circle.fill"); }));
    EXPECT_EQ(elapsed->property("text").toString(), QStringLiteral("0:42"));
    EXPECT_EQ(subtitle->property("color").value<QColor>(), bar.errorColor());

    const QString english = decodeError();
    for (const CheckedLanguage& c : kCheckedLanguages) {
        SCOPED_TRACE(c.code);
        LanguageManager::shared().setPreferredLanguage(c.language);
        EXPECT_TRUE(subtitleReads(decodeError())) << subtitle->property("text").toString().toStdString();
        if (c.language != Language::english) {
            EXPECT_NE(decodeError(), english);
        }
        for (const int width : {1060, 900}) {
            barView->resize(width, barView->height());
            settle(*barView);
            xserver::screenshot(shotName(QStringLiteral("player-bar-error-%1-%2").arg(QLatin1String(c.code)).arg(width)),
                                barView->winId());
        }
    }
    LanguageManager::shared().setPreferredLanguage(Language::english);
}
