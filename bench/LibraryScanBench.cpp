// Library costs on one core, each beside its floor (a walk that stats every file and reads its first
// 8 KiB): a first scan of 1,000 new tagged FLAC files with covers, rescans of 5,000 and 20,000 unchanged
// songs, 4,000 free names for one title, and a first scan of 20 hostile files (the FLAC marker, sometimes
// a STREAMINFO, then 2 GiB of sparse zeros), which must cost about as much as 20 small files. Each phase
// runs in a child process of its own, so its peak memory is its own. Run by hand: build/bin/bench_library
#include "library/AudioMetadata.h"
#include "library/MusicLibrary.h"
#include "library/UniqueNames.h"
#include "core/AppPaths.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>

namespace {

constexpr int newFiles = 1000;
constexpr int unchangedSongs[] = {5000, 20000};
constexpr int sameNames = 4000;
constexpr int hostileFiles = 20;

// One tagged FLAC file with a cover of `coverBytes` and `frames` of audio, made by the flac tool.
QByteArray templateFlac(const QString& scratch, int coverBytes = 30000, int frames = 44100) {
    std::mt19937 random(7);
    QByteArray cover("\xFF\xD8\xFF\xE0", 4);
    while (cover.size() < coverBytes) cover.append(char(random()));
    QFile coverFile(scratch + "/cover.jpg");
    coverFile.open(QIODevice::WriteOnly);
    coverFile.write(cover);
    coverFile.close();

    QByteArray pcm(frames * 4, Qt::Uninitialized);  // quiet 16-bit stereo noise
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

// The index file's identity: a write replaces it by a rename.
ino_t indexFile() {
    struct stat info {};
    return ::stat(QFile::encodeName(AppPaths::libraryIndex()).constData(), &info) == 0 ? info.st_ino : 0;
}

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The floor: every file of the library stated and its first 8 KiB read.
void runFloor(const QString& root) {
    QElapsedTimer timer;
    timer.start();
    qint64 files = 0;
    char head[8192];
    for (const auto& entry : std::filesystem::recursive_directory_iterator(QFile::encodeName(root).toStdString())) {
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        QFile file(QFile::decodeName(entry.path().c_str()));
        if (file.open(QIODevice::ReadOnly)) file.read(head, sizeof head);
        ++files;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%-34s %6lld files  %8.3f s  %8.0f files/s\n", "floor (stat, read 8 KiB):", files, seconds, files / seconds);
}

// Free names for one title, each file made before the next name is asked for.
void runNames(const QString& home) {
    const QString folder = home + "/names";
    QDir().mkpath(folder);
    UniqueNames names;  // as the encode job names its recordings
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < sameNames; ++i) {
        QFile file(names.uniquePath(QStringLiteral("Some Artist - A Song Title"), "flac", folder));
        file.open(QIODevice::WriteOnly);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%-34s %6d names  %8.3f s  %8.0f names/s\n", "uniquePath for one title:", sameNames, seconds,
                sameNames / seconds);
}

// Keeps this process on one processor: the first of those it may use, so a caller's taskset still holds.
void pinToFirstAllowedProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
        return;
    }
}

// One phase in this process: "floor", "names", "first", "rescan" or "hostile", in the folder `home`.
int runPhase(const QString& phase, const QString& home) {
    pinToFirstAllowedProcessor();  // the queue thread inherits it
    if (phase == "floor") {
        runFloor(home + "/library");
        return 0;
    }
    if (phase == "names") {
        runNames(home);
        return 0;
    }

    const QString root = home + "/library";
    std::atomic<int> reads{0};
    MusicLibrary library(root, [&](const QString& path) {
        ++reads;
        return AudioMetadata::read(path);
    });
    const long before = peakKiB();
    ino_t indexBefore = 0;
    QElapsedTimer timer;
    timer.start();
    if (phase == "rescan") {
        library.start();  // loads the index, and its own scan finds nothing new
        QEventLoop loop;
        QObject::connect(&library, &MusicLibrary::isScanningChanged, &loop, &QEventLoop::quit);
        loop.exec();
        reads = 0;
        indexBefore = indexFile();
        timer.restart();
    }
    scanAndWait(library);
    const double seconds = timer.nsecsElapsed() / 1e9;
    library.shutdown();
    const qsizetype songs = library.songs().size();
    if (phase == "rescan")
        std::printf("(index %s during the rescan)\n", indexFile() == indexBefore ? "not written" : "written");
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
    if (runChild("floor", first.path()) != 0 || runChild("first", first.path()) != 0) return 1;

    // Small files: a rescan of unchanged songs reads none of them, so their size does not matter.
    const QByteArray small = templateFlac(first.path(), 1000, 4410);
    for (int count : unchangedSongs) {
        QTemporaryDir unchanged;
        fillLibrary(unchanged.path() + "/library", small, count);
        std::printf("(building the %d-song index first)\n", count);
        std::fflush(stdout);
        if (runChild("first", unchanged.path()) != 0 || runChild("floor", unchanged.path()) != 0 ||
            runChild("rescan", unchanged.path()) != 0)
            return 1;
    }
    QTemporaryDir names;
    if (runChild("names", names.path()) != 0) return 1;

    QTemporaryDir hostile;
    fillHostile(hostile.path() + "/library");
    return runChild("hostile", hostile.path());
}
