// The library screen with 20,000 songs, in a process that starts as the application does: it loads the
// library's index (a child process made the library and its index first), then shows the screen in a
// window. Measured: the time from the loaded index to the screen's first frame (the first window of the
// process, and the screen made again as a tab change or a language switch makes it), the memory of the
// process with the screen shown, each keystroke of a search and each sidebar choice with the view on
// screen. The first window is shown twice: at the first launch in a new home, where the GL driver
// compiles every shader (a software renderer takes long for that), and at a later launch, as a user
// meets it every day, beside an empty window in the same home; then in the order the application
// launches (the window at once, the songs listed when the index comes). Goals: the first frame within
// twice an empty window's, under 200 MB, under 10 ms per keystroke and sidebar choice on average.
// Needs an X server: scripts/x11-session build/bin/bench_library_screen [--first-window]
// (--first-window: only the first window at a first launch, for a profiler)
#include "desktop/FileReveal.h"
#include "screens/library/LibraryScreen.h"
#include "screens/now_playing/NowPlayingPanel.h"
#include "screens/shared/ArtworkProvider.h"

#include "core/AppPaths.h"
#include "library/MusicLibrary.h"
#include "playback/engine/PlayerEngine.h"
#include "support/FakeAudioFilePlayer.h"
#include "support/ScreenDoubles.h"
#include "ui/UiSetup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tundra_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tundra_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Tundra_ScreensPlugin)

namespace {

constexpr int songCount = 20000;

// A line of /proc/self/status in KiB: "VmRSS" (resident now), "VmHWM" (the most resident so far).
long statusKiB(const QByteArray& name) {
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name + ':')) return line.mid(name.size() + 1).trimmed().split(' ').first().toLong();
    return 0;
}
long residentKiB() { return statusKiB("VmRSS"); }

// The tags of song i, with accents and mixed scripts; a pure function of the file's path, so the process
// that made the library and the one that loads it read the same.
AudioMetadata::Info tagsOf(const QString& path) {
    static const QStringList words{"love", "night", "Straße", "Café", "夜の街", "river", "blue", "Ölfeld", "light", "rain"};
    const QString name = QFileInfo(path).completeBaseName();  // "Song 123"
    const int i = name.mid(5).toInt();
    const QString title = words[(i * 7 + 3) % words.size()] + " " + words[(i * 3 + i / 10) % words.size()] + QString(" %1").arg(i);
    return {title, QString("Artist %1").arg(i % 200), QString("Album %1").arg(i % 1500), 200, std::nullopt};
}

// Real files (a few bytes each) in 200 artist folders, scanned once; the scan writes the index.
int makeLibrary(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString root = AppPaths::libraryRoot();
    for (int i = 0; i < songCount; ++i) {
        const QString folder = QString("%1/Artist %2").arg(root).arg(i % 200);
        QDir().mkpath(folder);
        QFile file(QString("%1/Song %2.flac").arg(folder).arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::number(i));
    }
    MusicLibrary library(root, tagsOf);
    library.start();
    bool scanned = false;
    library.rescan([&] { scanned = true; });
    while (!scanned) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    library.shutdown();  // the index is written
    return 0;
}

// The reference: a process that shows an empty Qt Quick window, to its first frame (what every window
// of the platform costs: the GL driver, the scene graph, the QML engine).
int showEmptyWindow(int argc, char** argv) {
    ui::preferX11();
    QApplication app(argc, argv);
    ui::prepareApplication();
    QElapsedTimer timer;
    timer.start();
    QTemporaryDir dir;
    QFile qml(dir.filePath("Empty.qml"));
    qml.open(QIODevice::WriteOnly);
    qml.write("import QtQuick\nItem {}\n");
    qml.close();
    QQuickView view;
    ui::prepareEngine(*view.engine());
    view.setSource(QUrl::fromLocalFile(qml.fileName()));
    view.resize(1100, 680);
    bool swapped = false;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { swapped = true; }, Qt::QueuedConnection);
    view.show();
    while (!(swapped && view.isExposed())) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    std::printf("  reference: an empty window       %6.1f ms, process %.1f MB\n", timer.nsecsElapsed() / 1e6,
                residentKiB() / 1024.0);
    return 0;
}

// One library screen in its window, as the application shows it.
struct ShownScreen {
    PlayerEngine& player;
    std::unique_ptr<LibraryScreen> screen;
    std::unique_ptr<NowPlayingPanel> panel;
    std::unique_ptr<QQuickView> view;
    bool swapped = false;

    void waitForFrame() {
        while (!(swapped && view->isExposed())) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    void nextFrame() {
        swapped = false;
        view->update();
        waitForFrame();
    }
};

// Makes the screen and shows it; returns when its first frame was swapped. Prints the phases.
std::unique_ptr<ShownScreen> showScreen(MusicLibrary& library, PlayerEngine& player, PanelSwitch& desktopLyrics,
                                        MusicExport& exporter, Prompt& prompt, FileReveal& reveal, const char* what) {
    QElapsedTimer timer;
    timer.start();
    auto shown = std::make_unique<ShownScreen>(ShownScreen{player, {}, {}, {}});
    shown->screen = std::make_unique<LibraryScreen>(library, player, exporter, prompt, reveal);
    shown->panel = std::make_unique<NowPlayingPanel>(player, desktopLyrics);
    const double modelsMs = timer.nsecsElapsed() / 1e6;
    const long modelsKiB = residentKiB();
    shown->view = std::make_unique<QQuickView>();
    QQuickView& view = *shown->view;
    ui::prepareEngine(*view.engine());
    ArtworkProvider::install(*view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties({{"screen", QVariant::fromValue(shown->screen.get())},
                               {"nowPlaying", QVariant::fromValue(shown->panel.get())}});
    view.setSource(QUrl("qrc:/qt/qml/Tundra/Screens/LibraryView.qml"));
    for (const QQmlError& error : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    if (view.status() != QQuickView::Ready) std::exit(1);
    const double qmlMs = timer.nsecsElapsed() / 1e6;
    view.resize(1100, 680);
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [raw = shown.get()] { raw->swapped = true; },
                     Qt::QueuedConnection);
    view.show();
    shown->waitForFrame();
    std::printf("%-34s %6.1f ms  (models %.1f ms, view made %.1f ms; process %.1f MB with the models)\n", what,
                timer.nsecsElapsed() / 1e6, modelsMs, qmlMs, modelsKiB / 1024.0);
    return shown;
}


// As the application launches: the screen is made and shown at once while the library's queue reads
// the index, and lists the songs when they come. Prints when the screen's first frame came, and how
// long after the index loaded the frame that lists its songs came.
int showWhileTheIndexLoads(int argc, char** argv) {
    ui::preferX11();
    QApplication app(argc, argv);
    ui::prepareApplication();
    QElapsedTimer launch;
    launch.start();
    MusicLibrary library(AppPaths::libraryRoot(), tagsOf);
    QElapsedTimer sinceIndex;
    QObject::connect(&library, &MusicLibrary::songsChanged, &library, [&] {
        if (!sinceIndex.isValid() && !library.songs().isEmpty()) sinceIndex.start();
    });
    library.start();
    FakeOpener files;
    PlayerEngine player{library, files.player()};
    PanelSwitch desktopLyrics;
    ScriptedExport exporter;
    ScriptedPrompt prompt;
    FileReveal reveal(QDBusConnection(QStringLiteral("none")), [](const QString&) {});
    auto shown = showScreen(library, player, desktopLyrics, exporter, prompt, reveal, "  the screen, the index still read");
    const bool listedAtOnce = sinceIndex.isValid();
    while (!sinceIndex.isValid()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    while (shown->screen->filtered().isEmpty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    shown->nextFrame();
    std::printf("  its songs listed                  %6.1f ms after the index loaded%s (%.1f ms after the launch)\n",
                sinceIndex.nsecsElapsed() / 1e6, listedAtOnce ? ", before the first frame" : "", launch.nsecsElapsed() / 1e6);
    shown.reset();
    library.shutdown();
    return 0;
}

struct Timing {
    double worstMs = 0, totalMs = 0;
    int count = 0;
    void add(double ms) {
        worstMs = std::max(worstMs, ms);
        totalMs += ms;
        ++count;
    }
    void print(const char* what) const {
        std::printf("%-34s mean %6.2f ms   worst %6.2f ms   (%d runs)\n", what, totalMs / count, worstMs, count);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--make-library") == 0) return makeLibrary(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--empty-window") == 0) return showEmptyWindow(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--as-launched") == 0) return showWhileTheIndexLoads(argc, argv);
    // The first launch in the home that the calling process made.
    const bool firstLaunch = argc > 1 && qstrcmp(argv[1], "--first-launch") == 0;
    const bool firstWindowOnly = firstLaunch || (argc > 1 && qstrcmp(argv[1], "--first-window") == 0);

    QTemporaryDir home;
    if (!firstLaunch) {
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/.local/share"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + "/.cache"));
        QDir().mkpath(home.path() + "/.cache");  // as on a desktop: the GL driver keeps its compiled shaders there
        if (QProcess::execute(QString::fromLocal8Bit(argv[0]), {"--make-library"}) != 0) return 1;
    }
    if (!firstWindowOnly) {
        std::printf("the first launch in this home:\n");
        std::fflush(stdout);
        if (QProcess::execute(QString::fromLocal8Bit(argv[0]), {"--first-launch"}) != 0) return 1;
        std::printf("a later launch:\n");
    }

    ui::preferX11();
    QApplication app(argc, argv);
    ui::prepareApplication();
    const long startKiB = residentKiB();

    // The launch: the index is loaded, then the screen is shown. The library's own rescan runs
    // meanwhile on its queue, as at every launch.
    QElapsedTimer timer;
    timer.start();
    MusicLibrary library(AppPaths::libraryRoot(), tagsOf);
    library.start();
    while (library.songs().isEmpty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);  // read on its queue
    std::printf("library: %lld songs from the index in %.1f ms (process %.1f MB)\n", qlonglong(library.songs().size()),
                timer.nsecsElapsed() / 1e6, residentKiB() / 1024.0);

    FakeOpener files;  // no sound: the screen is what is measured
    PlayerEngine player{library, files.player()};
    PanelSwitch desktopLyrics;
    ScriptedExport exporter;
    ScriptedPrompt prompt;
    FileReveal reveal(QDBusConnection(QStringLiteral("none")), [](const QString&) {});
    std::printf("first frame after the index loaded (goal: within twice an empty window's, below):\n");
    auto shown = showScreen(library, player, desktopLyrics, exporter, prompt, reveal, "  first window of the process");
    const long shownKiB = residentKiB();
    std::printf("process with the screen shown      %6.1f MB  (goal < 200 MB; %.1f MB before the index; heap and other"
                " private memory %.1f MB, mapped files and libraries %.1f MB)\n",
                shownKiB / 1024.0, startKiB / 1024.0, statusKiB("RssAnon") / 1024.0, statusKiB("RssFile") / 1024.0);
    std::fflush(stdout);
    if (firstWindowOnly) {
        shown.reset();
        library.shutdown();
        return 0;
    }
    QProcess::execute(QString::fromLocal8Bit(argv[0]), {"--empty-window"});
    std::printf("as the application launches (the window first, the index read meanwhile):\n");
    std::fflush(stdout);
    QProcess::execute(QString::fromLocal8Bit(argv[0]), {"--as-launched"});
    for (int round = 0; round < 3; ++round) {
        shown.reset();
        shown = showScreen(library, player, desktopLyrics, exporter, prompt, reveal, "  made again (tab, language)");
    }
    std::printf("process with the screen shown again %5.1f MB (peak %.1f MB)\n", residentKiB() / 1024.0,
                statusKiB("VmHWM") / 1024.0);
    LibraryScreen& screen = *shown->screen;

    // The first frame's work, each part alone.
    timer.restart();
    const QStringList artists = library.artists(), albums = library.albums();
    std::printf("  sidebar names (%lld artists, %lld albums) %6.1f ms\n", qlonglong(artists.size()),
                qlonglong(albums.size()), timer.nsecsElapsed() / 1e6);
    {
        timer.restart();
        SongFilter filter;
        filter.setSongs(library.songs());
        filter.select(std::nullopt, QStringLiteral("x"));  // the first search makes the forms
        std::printf("  search forms of every song        %6.1f ms\n", timer.nsecsElapsed() / 1e6);
        timer.restart();
        SongListModel model;
        model.setSongs(filter.select(std::nullopt, {}));
        std::printf("  list model of every song          %6.1f ms\n", timer.nsecsElapsed() / 1e6);
    }

    // With the view on screen: the models change and the list follows (its rows are laid out at the
    // next frame, which is drawn between the keystrokes).
    Timing typing, erasing, sidebar;
    for (int round = 0; round < 5; ++round) {
        for (const char* search : {"l", "lo", "lov", "love", "love ", "love n", "love ni", "night", "cafe", "café", "夜"}) {
            timer.restart();
            screen.setSearch(QString::fromUtf8(search));
            typing.add(timer.nsecsElapsed() / 1e6);
            shown->nextFrame();
        }
        for (const char* search : {"caf", "ca", "c", ""}) {
            timer.restart();
            screen.setSearch(QString::fromUtf8(search));
            erasing.add(timer.nsecsElapsed() / 1e6);
            shown->nextFrame();
        }
    }
    std::printf("listed after the last search: %d\n", screen.songs()->count());
    for (int round = 0; round < 20; ++round) {
        for (const LibraryFilter& filter : {LibraryFilter::artist(QString("Artist %1").arg(round)), LibraryFilter::all(),
                                            LibraryFilter::album(QString("Album %1").arg(round)), LibraryFilter::local(),
                                            LibraryFilter::recorded()}) {
            const int row = screen.sidebar()->rowOf(filter);
            timer.restart();
            screen.sidebar()->selectRow(row);
            sidebar.add(timer.nsecsElapsed() / 1e6);
            shown->nextFrame();
        }
    }
    typing.print("search keystroke (typing)");
    erasing.print("search keystroke (erasing)");
    sidebar.print("sidebar choice");
    std::printf("process after the runs             %6.1f MB (peak %.1f MB)\n", residentKiB() / 1024.0,
                statusKiB("VmHWM") / 1024.0);
    shown.reset();
    library.shutdown();
    return 0;
}
