// Smoothness and cost of the lyrics displays on the X server of the tests (OpenGL on the processor,
// so Qt Quick's software renderer draws them, as in the application): frame rates and times and the
// CPU the process spends while the scrolling lyrics view and the desktop-lyrics panel change line and
// while they hold a line (its sweep moving at 30 per second).
// Run by hand: scripts/x11-session build/bin/bench_lyrics_display
#include "playback/engine/PlaybackSource.h"
#include "playback/lyrics/DesktopLyricsPanel.h"
#include "playback/lyrics/DesktopLyricsSettings.h"
#include "playback/lyrics/DesktopLyricsWindowController.h"
#include "playback/lyrics/LyricsFlowModel.h"
#include "ui/UiSetup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QQuickView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tundra_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tundra_PlaybackPlugin)

namespace {

constexpr int lineCount = 100;
constexpr double lineSeconds = 3;
constexpr int changes = 6;
constexpr double heldSeconds = 5;

// A player whose song plays in real time from a chosen position, publishing four times a second.
class BenchPlayer : public PlaybackSource {
public:
    BenchPlayer() {
        lyrics_.isSynced = true;
        for (int i = 0; i < lineCount; ++i)
            lyrics_.lines.push_back({QUuid::createUuid(), 1 + lineSeconds * i,
                                     QStringLiteral("第 %1 行 the words of line number %1 of the song").arg(i)});
        Song song;
        song.title = QStringLiteral("Benchmark");
        song.artist = QStringLiteral("Tundra");
        song_ = song;
        publish_.setInterval(250);
        QObject::connect(&publish_, &QTimer::timeout, this, [this] {
            time_ = liveCurrentTime();
            Q_EMIT currentTimeChanged();
        });
    }

    std::optional<Song> currentSong() const override { return song_; }
    double currentTime() const override { return time_; }
    double duration() const override { return 1 + lineSeconds * lineCount; }
    std::optional<Lyrics> lyrics() const override { return lyrics_; }
    bool isPlaying() const override { return true; }
    double liveCurrentTime() const override { return from_ + clock_.nsecsElapsed() / 1e9; }

    void playFrom(double seconds) {
        from_ = seconds;
        clock_.restart();
        time_ = seconds;
        publish_.start();
        Q_EMIT currentTimeChanged();
    }

private:
    std::optional<Song> song_;
    Lyrics lyrics_;
    double from_ = 0;
    double time_ = 0;
    QElapsedTimer clock_;
    QTimer publish_;
};

// Runs the event loop, idle between events, for `seconds`.
void wait(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// The frames of one window, as the render loop makes them (possibly on its own thread): when each
// began (synchronising with the items) and when it was swapped. The record lives as long as the
// connections: the render thread may still make a frame after the measurement is over, and must not
// find it gone.
class FrameClock {
public:
    struct Frame {
        double begin = 0;
        double swapped = 0;
    };

    explicit FrameClock(QQuickWindow& window) : state_(std::make_shared<State>()) {
        state_->clock.start();
        begin_ = QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [state = state_] {
            std::lock_guard lock(state->mutex);
            state->begun = state->clock.nsecsElapsed() / 1e6;
        }, Qt::DirectConnection);
        swapped_ = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [state = state_] {
            std::lock_guard lock(state->mutex);
            state->frames.push_back({state->begun, state->clock.nsecsElapsed() / 1e6});
        }, Qt::DirectConnection);
    }
    ~FrameClock() {
        QObject::disconnect(begin_);
        QObject::disconnect(swapped_);
    }
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    double now() const { return state_->clock.nsecsElapsed() / 1e6; }
    std::vector<Frame> framesBetween(double from, double to) const {
        std::lock_guard lock(state_->mutex);
        std::vector<Frame> result;
        for (const Frame& frame : state_->frames)
            if (frame.swapped >= from && frame.swapped <= to) result.push_back(frame);
        return result;
    }

private:
    struct State {
        QElapsedTimer clock;
        std::mutex mutex;
        double begun = 0;
        std::vector<Frame> frames;
    };
    std::shared_ptr<State> state_;
    QMetaObject::Connection begin_;
    QMetaObject::Connection swapped_;
};

double longestFrame(const std::vector<FrameClock::Frame>& frames) {
    double worst = 0;
    for (const auto& frame : frames) worst = std::max(worst, frame.swapped - frame.begin);
    return worst;
}

double longestInterval(const std::vector<FrameClock::Frame>& frames) {
    double worst = 0;
    for (size_t k = 1; k < frames.size(); ++k) worst = std::max(worst, frames[k].swapped - frames[k - 1].swapped);
    return worst;
}

// The longest time the event loop could not run a timer: what a frame waits for while the items update.
class StallMeter {
public:
    StallMeter() {
        clock_.start();
        timer_.setInterval(5);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            const double now = clock_.nsecsElapsed() / 1e6;
            longest_ = std::max(longest_, now - last_ - 5);
            last_ = now;
        });
        timer_.start();
    }
    double longest() const { return std::max(longest_, 0.0); }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    double last_ = 0;
    double longest_ = 0;
};

// CPU of the whole process, as a share of one core, over a stretch of wall time.
class CpuMeter {
public:
    CpuMeter() : cpu_(cpuSeconds()) { wall_.start(); }
    double share() const { return (cpuSeconds() - cpu_) / (wall_.nsecsElapsed() / 1e9); }

private:
    double cpu_;
    QElapsedTimer wall_;
};

// Plays across `changes` line changes, then holds one line; prints the figures. A frame's time runs
// from its synchronisation to its swap; the event loop's stalls are what the items' updates cost
// before a frame can begin.
void measure(const char* name, int heldCpuGoal, QQuickWindow& window, BenchPlayer& player) {
    const FrameClock frames(window);
    double longestChangeFrame = 0;
    double longestChangeStall = 0;
    double framesInChange = 0;
    double cpuInChange = 0;
    for (int i = 0; i < changes; ++i) {
        // Half a second before line 20 + i begins; its change comes with the next publication after.
        const int line = 20 + i * 7;
        player.playFrom(1 + lineSeconds * line - 0.5);
        const double start = frames.now();
        wait(0.5);
        const CpuMeter cpu;
        const StallMeter stalls;
        wait(0.8);
        cpuInChange += cpu.share();
        longestChangeStall = std::max(longestChangeStall, stalls.longest());
        const auto swapped = frames.framesBetween(start + 500, start + 1300);
        longestChangeFrame = std::max(longestChangeFrame, longestFrame(swapped));
        framesInChange += swapped.size() / 0.8;
    }
    // A held line: the middle of a 3-second line, for a few seconds' worth of sweep.
    player.playFrom(1 + lineSeconds * 60);
    wait(0.3);
    const double heldFrom = frames.now();
    const CpuMeter cpu;
    const StallMeter stalls;
    wait(lineSeconds - 0.6);
    const double cpuHeld = cpu.share();
    const auto held = frames.framesBetween(heldFrom, frames.now());
    const double heldRate = held.size() / ((frames.now() - heldFrom) / 1000);
    std::printf("%s\n"
                "  held line:   CPU %5.1f%% of one core (goal <= %d), %4.1f frames/s (goal 30), longest interval %5.1f ms,"
                " longest frame %5.1f ms, stall %5.1f ms\n"
                "  line change: CPU %5.1f%% of one core, %4.1f frames/s, longest frame %5.1f ms, stall %5.1f ms (goal <= 50)\n",
                name, cpuHeld * 100, heldCpuGoal, heldRate, longestInterval(held), longestFrame(held), stalls.longest(),
                cpuInChange / changes * 100, framesInChange / changes, longestChangeFrame, longestChangeStall);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QCoreApplication::setOrganizationName(QStringLiteral("tundra-music"));
    QCoreApplication::setApplicationName(QStringLiteral("tundra-music"));
    QApplication app(argc, argv);
    ui::prepareApplication();

    {
        BenchPlayer player;
        LyricsFlowModel model(player);
        QQuickView view;
        ui::prepareEngine(*view.engine());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}});
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tundra/Playback/LyricsFlowView.qml")));
        view.resize(420, 600);
        view.show();
        wait(1);
        measure("scrolling lyrics view", 15, view, player);
    }
    {
        BenchPlayer player;
        DesktopLyricsSettings settings;
        DesktopLyricsWindowController controller(settings);
        controller.attach(player);
        player.playFrom(0);
        controller.show();
        wait(1);
        measure("desktop-lyrics panel", 8, *controller.panel(), player);
    }
    return 0;
}
