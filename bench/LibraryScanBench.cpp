// Library scan speed on one core: a first scan of 1,000 new tagged FLAC files with covers, a rescan of
// 5,000 unchanged songs, and a first scan of 20 hostile files (the FLAC marker, sometimes a STREAMINFO,
// then 2 GiB of sparse zeros), which must cost about as much as 20 small files. Each phase runs in a child process of its own, so its peak memory is its own.
// Run by hand: build/bin/bench_library
#include "library/AudioMetadata.h"
#include "library/MusicLibrary.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <random>

namespace {

constexpr int newFiles = 1000;
constexpr int unchangedSongs = 5000;
constexpr int hostileFiles = 20;

// One tagged FLAC file with a 30 kB cover, made by the flac tool.
QByteArray templateFlac(const QString& scratch) {
    std::mt19937 random(7);
    QByteArray cover("\xFF\xD8\xFF\xE0", 4);
    while (cover.size() < 30000) cover.append(char(random()));
    QFile coverFile(scratch + "/cover.jpg");
    coverFile.open(QIODevice::WriteOnly);
    coverFile.write(cover);
    coverFile.close();

    QByteArray pcm(44100 * 4, Qt::Uninitialized);  // one second of quiet 16-bit stereo noise
    for (char& byte : pcm) byte = char(random() & 0x0F);
    QProcess flac;
    flac.start("flac", {"-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed", "--channels=2", "--bps=16",
                        "--sample-rate=44100", "-T", "TITLE=A Song Title", "-T", "ARTIST=Some Artist", "-T", "ALBUM=An Album",
                        "--picture=3|image/jpeg||1x1x24|" + scratch + "/cover.jpg", "-o", scratch + "/template.flac", "-"});
    flac.write(pcm);
    flac.closeWriteChannel();
    if (!flac.waitForFinished(60000) || flac.exitCode() != 0) {
        std::fprintf(stderr, "the flac tool failed: %s\n", flac.readAllStandardError().constData());
        std::exit(1);
    }
    QFile file(scratch + "/template.flac");
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void fillLibrary(const QString& root, const QByteArray& flac, int count) {
    for (int i = 0; i < count; ++i) {
        const QString folder = root + QString("/Artist %1").arg(i % 50);
        QDir().mkpath(folder);
        QFile file(folder + QString("/Song %1.flac").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(flac);
    }
}

// Files that read as endless empty metadata blocks; holes on the disk, 4 kB each.
void fillHostile(const QString& root) {
    QDir().mkpath(root);
    for (int i = 0; i < hostileFiles; ++i) {
        QFile file(root + QString("/zeros %1.flac").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write("fLaC");
        if (i % 2) file.write(QByteArray::fromHex("00000022") + QByteArray(34, '\0'));
        file.resize(qint64(2) << 30);
    }
}

// Runs the event loop until the scan asked for by `rescan` has published its result.
void scanAndWait(MusicLibrary& library) {
    QEventLoop loop;
    library.rescan([&] { loop.quit(); });
    loop.exec();
}

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One phase in this process: "first" or "rescan", in the folder `home`.
int runPhase(const QString& phase, const QString& home) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);  // the queue thread inherits it

    const QString root = home + "/library";
    std::atomic<int> reads{0};
    MusicLibrary library(root, [&](const QString& path) {
        ++reads;
        return AudioMetadata::read(path);
    });
    const long before = peakKiB();
    QElapsedTimer timer;
    timer.start();
    if (phase == "rescan") {
        library.start();  // loads the index, and its own scan finds nothing new
        QEventLoop loop;
        QObject::connect(&library, &MusicLibrary::isScanningChanged, &loop, &QEventLoop::quit);
        loop.exec();
        reads = 0;
        timer.restart();
    }
    scanAndWait(library);
    const double seconds = timer.nsecsElapsed() / 1e9;
    library.shutdown();
    const qsizetype songs = library.songs().size();
    std::printf("%-34s %6lld songs  %8.3f s  %8.0f files/s  tags read %5d  peak memory %6ld KiB (%ld KiB before the scan)\n",
                phase == "rescan"    ? "rescan of unchanged songs:"
                : phase == "hostile" ? "first scan of hostile FLAC files:"
                                     : "first scan of new FLAC files:",
                qlonglong(songs),
                seconds, songs / seconds, reads.load(), peakKiB(), before);
    return 0;
}

int runChild(const QString& phase, const QString& home) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Every folder the library finds by itself lies in the scratch home: the start-up merge of the older
    // recordings folder must never see the user's own Music folder.
    environment.insert("HOME", home);
    environment.insert("XDG_DATA_HOME", home + "/data");
    environment.insert("XDG_CONFIG_HOME", home + "/config");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {phase, home});
    child.waitForFinished(-1);
    return child.exitCode();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3) return runPhase(arguments[1], arguments[2]);

    QTemporaryDir first;
    const QByteArray flac = templateFlac(first.path());
    fillLibrary(first.path() + "/library", flac, newFiles);
    if (runChild("first", first.path()) != 0) return 1;

    QTemporaryDir unchanged;
    fillLibrary(unchanged.path() + "/library", flac, unchangedSongs);
    std::printf("(building the 5,000-song index first)\n");
    std::fflush(stdout);
    if (runChild("first", unchanged.path()) != 0) return 1;
    if (runChild("rescan", unchanged.path()) != 0) return 1;

    QTemporaryDir hostile;
    fillHostile(hostile.path() + "/library");
    return runChild("hostile", hostile.path());
}
