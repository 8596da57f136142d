// The library screen with 20,000 songs: each keystroke of a search, each sidebar choice, the screen's models
// ready after the index was loaded, and the memory the screen adds. Goals: under 10 ms per keystroke and
// per sidebar choice, under 1 s to the first frame, under 200 MB.
// Run by hand: build/bin/bench_library_screen
#include "screens/FileReveal.h"
#include "screens/LibraryScreen.h"

#include "core/AppPaths.h"
#include "library/MusicLibrary.h"
#include "support/ScreenDoubles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

constexpr int songCount = 20000;

long residentKiB() {
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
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
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/.local/share"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    QCoreApplication app(argc, argv);

    // Real files (a few bytes each) in 200 artist folders; tags with accents and mixed scripts.
    std::mt19937 random(11);
    const QStringList words{"love", "night", "Straße", "Café", "夜の街", "river", "blue", "Ölfeld", "light", "rain"};
    const QString root = AppPaths::libraryRoot();
    QHash<QString, AudioMetadata::Info> tags;
    for (int i = 0; i < songCount; ++i) {
        const QString folder = QString("%1/Artist %2").arg(root).arg(i % 200);
        const QString path = QString("%1/Song %2.flac").arg(folder).arg(i);
        QDir().mkpath(folder);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::number(i));
        const QString title = words[random() % words.size()] + " " + words[random() % words.size()] + QString(" %1").arg(i);
        tags.insert(QDir::cleanPath(path), {title, QString("Artist %1").arg(i % 200), QString("Album %1").arg(i % 1500), 200, std::nullopt});
    }
    MusicLibrary library(root, [&](const QString& path) { return tags.value(QDir::cleanPath(path)); });
    library.start();
    bool scanned = false;
    library.rescan([&] { scanned = true; });
    while (!scanned) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("library: %lld songs\n", qlonglong(library.songs().size()));

    RecordingPlayer player;
    ScriptedExport exporter;
    ScriptedPrompt prompt;
    FileReveal reveal(QDBusConnection(QStringLiteral("none")), [](const QString&) {});

    // The parts of the first frame's work, each alone.
    QElapsedTimer timer;
    timer.start();
    const QStringList artists = library.artists(), albums = library.albums();
    std::printf("  sidebar names (%lld artists, %lld albums) %6.1f ms\n", qlonglong(artists.size()),
                qlonglong(albums.size()), timer.nsecsElapsed() / 1e6);
    {
        timer.restart();
        SongFilter filter;
        filter.setSongs(library.songs());
        std::printf("  search forms of every song        %6.1f ms\n", timer.nsecsElapsed() / 1e6);
        timer.restart();
        SongListModel model;
        model.setSongs(filter.select(std::nullopt, {}));
        std::printf("  list model of every song          %6.1f ms\n", timer.nsecsElapsed() / 1e6);
    }

    const long before = residentKiB();
    timer.restart();
    LibraryScreen screen(library, player, exporter, prompt, reveal);
    const double readyMs = timer.nsecsElapsed() / 1e6;
    const long after = residentKiB();
    std::printf("screen models ready after index    %6.1f ms\n", readyMs);
    std::printf("memory added by the screen         %6.1f MB (process %6.1f MB)\n", (after - before) / 1024.0, after / 1024.0);

    Timing typing, erasing, sidebar;
    for (int round = 0; round < 5; ++round) {
        for (const QString& search : {"l", "lo", "lov", "love", "love ", "love n", "love ni", "night", "cafe", "café", "夜"}) {
            timer.restart();
            screen.setSearch(search);
            typing.add(timer.nsecsElapsed() / 1e6);
        }
        for (const QString& search : {"caf", "ca", "c", ""}) {
            timer.restart();
            screen.setSearch(search);
            erasing.add(timer.nsecsElapsed() / 1e6);
        }
    }
    std::printf("listed after the last search: %d\n", screen.songs()->count());
    for (int round = 0; round < 20; ++round) {
        for (const LibraryFilter& filter : {LibraryFilter::artist(QString("Artist %1").arg(round)), LibraryFilter::all(),
                                            LibraryFilter::album(QString("Album %1").arg(round)), LibraryFilter::local(),
                                            LibraryFilter::recorded()}) {
            const int row = screen.sidebar()->rowOf(filter);
            timer.restart();
            screen.selectSidebarRow(row);
            sidebar.add(timer.nsecsElapsed() / 1e6);
        }
    }
    typing.print("search keystroke (typing)");
    erasing.print("search keystroke (erasing)");
    sidebar.print("sidebar choice");
    std::printf("process after the runs             %6.1f MB\n", residentKiB() / 1024.0);
    library.shutdown();
    return 0;
}
