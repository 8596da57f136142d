// The local player as the application drives it, against a private sound server:
// - how long a song change (next, previous, a double-click's play) blocks the main thread: the longest
//   gap of a 1 ms event-loop ticker from the call until the new song is heard, worst of 50;
// - CPU per second of playback of the player's process and of the sound server, side by side with
//   `ffmpeg -i FILE -f pulse default` and the server while it plays the same file.
//
// Run by hand: build/bin/bench_song_change. It always starts a sound server of its own, so that the
// server's CPU is this benchmark's alone.
#include "playback/PlayerEngine.h"

#include "BenchProcess.h"
#include "BenchSoundServer.h"
#include "core/AppPaths.h"
#include "library/MusicLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// utime + stime of another process, from /proc.
double cpuSecondsOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

void makeTone(const QString& path, double hz, int seconds) {
    runOrExit(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                   QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(hz).arg(seconds),
                                   QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("flac"), path});
}

// Runs `action`, then the event loop until `done` holds (at most 10 s); returns the longest gap between
// two ticks of a 1 ms timer in that time, minus the timer's own millisecond.
double longestStall(const std::function<void()>& action, const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    auto last = Clock::now();
    double longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        if (done()) loop.quit();
    });
    QTimer::singleShot(10s, &loop, &QEventLoop::quit);
    ticker.start();
    last = Clock::now();
    action();
    loop.exec();
    if (!done()) std::fprintf(stderr, "a song change did not finish\n");
    return std::max(longest - 1.0, 0.0);
}

// Runs the event loop for `seconds`, asleep between events.
void runFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(qint64(seconds * 1000)), &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    QDir().mkpath(dir.filePath(QStringLiteral("home")));
    qunsetenv("PULSE_SERVER");
    QCoreApplication app(argc, argv);
    const auto server = ensureSoundServer(dir.filePath(QStringLiteral("server")));
    const qint64 serverPid = server ? server->processId() : 0;

    // Five songs, each with 40 timed lyric lines and a 400 KB cover.
    const QString root = dir.filePath(QStringLiteral("library"));
    QDir().mkpath(root);
    MusicLibrary library(root);
    QList<Song> songs;
    for (int i = 0; i < 5; ++i) {
        Song song;
        song.id = QUuid::createUuid();
        song.title = QStringLiteral("Song %1").arg(i);
        song.relativePath = QStringLiteral("song-%1.flac").arg(i);
        makeTone(QDir(root).filePath(song.relativePath), 330 + 110 * i, 30);
        QFile lrc(QDir(root).filePath(QStringLiteral("song-%1.lrc").arg(i)));
        lrc.open(QIODevice::WriteOnly);
        for (int line = 0; line < 40; ++line) lrc.write(QStringLiteral("[00:%1.00]Line %2\n").arg(line % 60, 2, 10, QLatin1Char('0')).arg(line).toUtf8());
        song.artworkFile = QStringLiteral("cover-%1.jpg").arg(i);
        songs.append(song);
    }
    for (int i = 0; i < 5; ++i) {
        QDir().mkpath(AppPaths::artworkDir());
        QFile cover(QDir(AppPaths::artworkDir()).filePath(QStringLiteral("cover-%1.jpg").arg(i)));
        cover.open(QIODevice::WriteOnly);
        QByteArray bytes(400 * 1024, '\0');
        for (char& b : bytes) b = char(QRandomGenerator::global()->bounded(256));
        cover.write(bytes);
    }
    PlayerEngine player(library);
    player.play(songs[0], songs);
    const auto heard = [&](const Song& song) { return player.isCurrent(song) && player.liveCurrentTime() > 0.05; };
    longestStall([] {}, [&] { return heard(songs[0]); });

    std::vector<double> stalls;
    for (int round = 0; round < 50; ++round) {
        const int kind = round % 3;
        int target = 0;
        const int at = int(std::find_if(songs.cbegin(), songs.cend(), [&](const Song& s) { return player.isCurrent(s); }) - songs.cbegin());
        std::function<void()> action;
        if (kind == 0) {
            target = (at + 1) % 5;
            action = [&] { player.next(); };
        } else if (kind == 1) {
            target = (at + 4) % 5;
            action = [&] { player.previous(); };
        } else {
            target = (at + 2) % 5;
            action = [&, target] { player.play(songs[target], songs); };
        }
        stalls.push_back(longestStall(action, [&, target] { return heard(songs[target]); }));
    }
    std::sort(stalls.begin(), stalls.end());
    std::printf("song change, main thread blocked: median %.2f ms, worst %.2f ms (of %zu)\n", stalls[stalls.size() / 2],
                stalls.back(), stalls.size());
    player.stop();

    // CPU: the player's process and the server for 20 s of one song, then ffmpeg and the server.
    const QString file = QDir(root).filePath(songs[1].relativePath);
    const double seconds = 20;
    double ours = cpuSeconds();
    double ourServer = cpuSecondsOf(serverPid);
    player.play(songs[1], {songs[1]});
    runFor(seconds);
    ours = (cpuSeconds() - ours) / seconds;
    ourServer = (cpuSecondsOf(serverPid) - ourServer) / seconds;
    player.stop();

    double theirs = cpuSeconds(RUSAGE_CHILDREN);
    double theirServer = cpuSecondsOf(serverPid);
    runOrExit(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                   QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-i"), file,
                                   QStringLiteral("-f"), QStringLiteral("pulse"), QStringLiteral("default")});
    theirs = (cpuSeconds(RUSAGE_CHILDREN) - theirs) / seconds;
    theirServer = (cpuSecondsOf(serverPid) - theirServer) / seconds;
    std::printf("CPU per second of playback: player %.4f s + server %.4f s = %.4f s; ffmpeg -f pulse %.4f s + server %.4f s = %.4f s\n",
                ours, ourServer, ours + ourServer, theirs, theirServer, theirs + theirServer);
    return 0;
}
