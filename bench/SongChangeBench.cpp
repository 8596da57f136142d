// The local player as the application drives it, against a private sound server:
// - how long a song change (next, previous, a double-click's play) blocks the main thread: the longest
//   gap of a 1 ms event-loop ticker from the call until the new song is heard, worst of 50, with the
//   player bar's and the now-playing panel's models listening as in the window (not their QML). On a
//   busy machine the thread often waits for a CPU; that wait is also taken off each gap, so that what
//   is ours stands apart, and the same is measured over stretches of playback without a change;
// - CPU and wakeups per second of playback of the player's process and of the sound server, side by
//   side with `ffmpeg -i FILE -f pulse default` and the server while it plays the same file, both
//   counted from outside (/proc) over the same stretch of steady playback.
//
// Run by hand: build/bin/bench_song_change. It always starts a sound server of its own, so that the
// server's CPU is this benchmark's alone.
#include "playback/engine/PlayerEngine.h"

#include "BenchProcess.h"
#include "BenchSoundServer.h"
#include "core/AppPaths.h"
#include "core/AppState.h"
#include "library/MusicLibrary.h"
#include "screens/now_playing/NowPlayingPanel.h"
#include "screens/player_bar/PlayerBar.h"
#include "screens/shared/DesktopLyricsSwitch.h"

#include <QGuiApplication>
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
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A stereo FLAC tone of `bits` (16 or 24) at `rate`.
void makeTone(const QString& path, double hz, int seconds, int rate = 44100, int bits = 16) {
    runOrExit(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                   QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3").arg(hz).arg(rate).arg(seconds),
                                   QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("flac"),
                                   QStringLiteral("-sample_fmt"), bits > 16 ? QStringLiteral("s32") : QStringLiteral("s16"), path});
}

// The main thread's time on a CPU and waiting for one, so far (the scheduler's own count).
struct ThreadClock {
    double runMs = 0;
    double queuedMs = 0;
    static ThreadClock now() {
        QFile file(QStringLiteral("/proc/thread-self/schedstat"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QList<QByteArray> fields = file.readAll().split(' ');
        return {fields.value(0).toDouble() / 1e6, fields.value(1).toDouble() / 1e6};
    }
};

// The longest gap of one song change, and the longest once the time the thread was ready but waited
// for a CPU is taken off (what the main thread did or waited for itself), and the most CPU it spent
// inside one gap.
struct Stall {
    double longest = 0;
    double longestOwn = 0;
    double longestCpu = 0;
};

// Runs `action`, then the event loop until `done` holds (at most 10 s); measures the gaps between two
// ticks of a 1 ms timer in that time, less the timer's own millisecond.
Stall longestStall(const std::function<void()>& action, const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    auto last = Clock::now();
    ThreadClock lastClock = ThreadClock::now();
    Stall stall;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const auto now = Clock::now();
        const ThreadClock clock = ThreadClock::now();
        const double gap = std::max(std::chrono::duration<double, std::milli>(now - last).count() - 1.0, 0.0);
        stall.longest = std::max(stall.longest, gap);
        stall.longestOwn = std::max(stall.longestOwn, gap - (clock.queuedMs - lastClock.queuedMs));
        stall.longestCpu = std::max(stall.longestCpu, clock.runMs - lastClock.runMs);
        last = now;
        lastClock = clock;
        if (done()) loop.quit();
    });
    QTimer::singleShot(10s, &loop, &QEventLoop::quit);
    ticker.start();
    last = Clock::now();
    lastClock = ThreadClock::now();
    action();
    loop.exec();
    if (!done()) std::fprintf(stderr, "a song change did not finish\n");
    return stall;
}

void printSpread(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("  %-44s median %6.2f ms, worst %6.2f ms\n", what, values[values.size() / 2], values.back());
}

// CPU seconds and wakeups per second of a process and of the sound server over `seconds` of steady
// playback, after `settle` seconds for the start.
struct Load {
    ProcessActivity process;
    ProcessActivity server;
};

// Runs the event loop for `seconds`, asleep between events.
void runFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(qint64(seconds * 1000)), &loop, &QEventLoop::quit);
    loop.exec();
}

// Measures `pid` and the server while `play` has been playing for a while; `wait` lets time pass.
Load measurePlayback(qint64 pid, qint64 serverPid, double seconds, const std::function<void(double)>& wait) {
    wait(2.0);  // the start's own work is not playback
    const ProcessActivity process = processActivity(pid);
    const ProcessActivity server = processActivity(serverPid);
    wait(seconds);
    const ProcessActivity processAfter = processActivity(pid);
    const ProcessActivity serverAfter = processActivity(serverPid);
    return {{(processAfter.cpuSeconds - process.cpuSeconds) / seconds, qRound64((processAfter.wakeups - process.wakeups) / seconds)},
            {(serverAfter.cpuSeconds - server.cpuSeconds) / seconds, qRound64((serverAfter.wakeups - server.wakeups) / seconds)}};
}

void printLoad(const char* who, const Load& load) {
    std::printf("  %-16s %.4f s CPU, %4lld wakeups; server %.4f s CPU, %4lld wakeups; both %.4f s CPU\n", who,
                load.process.cpuSeconds, load.process.wakeups, load.server.cpuSeconds, load.server.wakeups,
                load.process.cpuSeconds + load.server.cpuSeconds);
}

// The panel stays hidden: the bench has no window.
class HiddenPanel : public DesktopLyricsSwitch {
public:
    bool isVisible() const override { return false; }
    void toggle() override {}
};

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    QDir().mkpath(dir.filePath(QStringLiteral("home")));
    qunsetenv("PULSE_SERVER");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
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
    AppState state;
    HiddenPanel panel;
    auto bar = std::make_unique<PlayerBar>(player, state, panel);
    auto nowPlaying = std::make_unique<NowPlayingPanel>(player, panel);
    player.play(songs[0], songs);
    const auto heard = [&](const Song& song) { return player.isCurrent(song) && player.liveCurrentTime() > 0.05; };
    longestStall([] {}, [&] { return heard(songs[0]); });

    std::vector<double> longest, own, cpu;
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
        const Stall stall = longestStall(action, [&, target] { return heard(songs[target]); });
        longest.push_back(stall.longest);
        own.push_back(stall.longestOwn);
        cpu.push_back(stall.longestCpu);
    }
    std::printf("song change, main thread blocked (%zu changes, longest gap of each):\n", longest.size());
    printSpread("all gaps", longest);
    printSpread("less the waits for a CPU", own);
    printSpread("the main thread's CPU inside one gap", cpu);
    // The same over 50 stretches of 300 ms of the song playing on: what the machine does anyway.
    longest.clear(), own.clear(), cpu.clear();
    for (int round = 0; round < 50; ++round) {
        QElapsedTimer stretch;
        stretch.start();
        const Stall stall = longestStall([] {}, [&] { return stretch.elapsed() >= 300; });
        longest.push_back(stall.longest);
        own.push_back(stall.longestOwn);
        cpu.push_back(stall.longestCpu);
    }
    std::printf("no change, the song playing on (50 stretches of 300 ms):\n");
    printSpread("all gaps", longest);
    printSpread("less the waits for a CPU", own);
    printSpread("the main thread's CPU inside one gap", cpu);
    player.stop();
    bar.reset();  // the player alone from here
    nowPlaying.reset();

    // CPU and wakeups from outside: the player and the server over 15 s of one song, then ffmpeg and
    // the server over the same stretch of the same file. A recording (24-bit, 44.1 kHz, the sink's rate)
    // and a hi-res file the server resamples.
    const double seconds = 15;
    const auto runLoop = [](double s) { runFor(s); };
    std::printf("CPU and wakeups per second of playback:\n");
    for (const auto& [name, rate] : {std::pair{"24-bit 44.1 kHz FLAC", 44100}, std::pair{"24-bit 96 kHz FLAC", 96000}}) {
        Song song = songs[1];
        song.id = QUuid::createUuid();
        song.relativePath = QStringLiteral("steady-%1.flac").arg(rate);
        const QString file = QDir(root).filePath(song.relativePath);
        makeTone(file, 440, 30, rate, 24);
        std::printf(" %s\n", name);

        player.play(song, {song});
        printLoad("player", measurePlayback(QGuiApplication::applicationPid(), serverPid, seconds, runLoop));
        player.stop();

        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                QStringLiteral("-i"), file, QStringLiteral("-f"), QStringLiteral("pulse"),
                                                QStringLiteral("default")});
        if (!ffmpeg.waitForStarted()) {
            std::fprintf(stderr, "ffmpeg did not start\n");
            return 1;
        }
        printLoad("ffmpeg -f pulse", measurePlayback(ffmpeg.processId(), serverPid, seconds,
                                                     [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }));
        ffmpeg.kill();
        ffmpeg.waitForFinished();
    }
    return 0;
}
