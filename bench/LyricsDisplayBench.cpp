// Smoothness and cost of the lyrics displays on the X server of the tests (software OpenGL): frame
// intervals and the CPU the process spends while the scrolling lyrics view and the desktop-lyrics panel
// change line and while they hold a line (its sweep moving at 30 per second).
// Run by hand: scripts/x11-session build/bin/bench_lyrics_display
#include "playback/DesktopLyricsPanel.h"
#include "playback/DesktopLyricsSettings.h"
#include "playback/DesktopLyricsWindowController.h"
#include "playback/LyricsFlowModel.h"
#include "playback/PlaybackSource.h"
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

// Frame times of one window, as the render loop swaps them (possibly on its own thread). The times
// live as long as the connection: the render thread may still swap a frame after the measurement is
// over, and must not find them gone.
class FrameClock {
public:
    explicit FrameClock(QQuickWindow& window) : state_(std::make_shared<State>()) {
        state_->clock.start();
        connection_ = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [state = state_] {
            std::lock_guard lock(state->mutex);
            state->frames.push_back(state->clock.nsecsElapsed() / 1e6);
        }, Qt::DirectConnection);
    }
    ~FrameClock() { QObject::disconnect(connection_); }
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    double now() const { return state_->clock.nsecsElapsed() / 1e6; }
    std::vector<double> framesBetween(double from, double to) const {
        std::lock_guard lock(state_->mutex);
        std::vector<double> result;
        for (double t : state_->frames)
            if (t >= from && t <= to) result.push_back(t);
        return result;
    }

private:
    struct State {
        QElapsedTimer clock;
        std::mutex mutex;
        std::vector<double> frames;
    };
    std::shared_ptr<State> state_;
    QMetaObject::Connection connection_;
};

double longestInterval(const std::vector<double>& frames) {
    double worst = 0;
    for (size_t k = 1; k < frames.size(); ++k) worst = std::max(worst, frames[k] - frames[k - 1]);
    return worst;
}

// CPU of the whole process, as a share of one core, over a stretch of wall time.
class CpuMeter {
public:
    CpuMeter() : cpu_(cpuSeconds()) { wall_.start(); }
    double share() const { return (cpuSeconds() - cpu_) / (wall_.nsecsElapsed() / 1e9); }

private:
    double cpu_;
    QElapsedTimer wall_;
};

// Plays across `changes` line changes, then holds one line; prints the figures.
void measure(const char* name, int heldCpuGoal, QQuickWindow& window, BenchPlayer& player) {
    const FrameClock frames(window);
    double worstChange = 0;
    double framesInChange = 0;
    double cpuInChange = 0;
    for (int i = 0; i < changes; ++i) {
        // Half a second before line 20 + i begins; its change comes with the next publication after.
        const int line = 20 + i * 7;
        player.playFrom(1 + lineSeconds * line - 0.5);
        const double start = frames.now();
        wait(0.5);
        const CpuMeter cpu;
        wait(0.8);
        cpuInChange += cpu.share();
        const auto swapped = frames.framesBetween(start + 500, start + 1300);
        worstChange = std::max(worstChange, longestInterval(swapped));
        framesInChange += swapped.size() / 0.8;
    }
    // A held line: the middle of a 3-second line, for a few seconds' worth of sweep.
    player.playFrom(1 + lineSeconds * 60);
    wait(0.3);
    const double heldFrom = frames.now();
    const CpuMeter cpu;
    wait(lineSeconds - 0.6);
    const double cpuHeld = cpu.share();
    const auto held = frames.framesBetween(heldFrom, frames.now());
    const double heldRate = held.size() / ((frames.now() - heldFrom) / 1000);
    std::printf("%s\n"
                "  held line:   CPU %5.1f%% of one core (goal <= %d), %5.1f frames/s (sweep goal 30), longest frame interval %6.1f ms\n"
                "  line change: CPU %5.1f%% of one core, %5.1f frames/s, longest frame interval %6.1f ms (goal <= 50)\n",
                name, cpuHeld * 100, heldCpuGoal, heldRate, longestInterval(held), cpuInChange / changes * 100,
                framesInChange / changes, worstChange);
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
        LyricsFlowModel model;
        model.setLyrics(player.lyrics());
        model.setDuration(player.duration());
        model.setPlaying(true);
        model.setLiveTime([&player] { return player.liveCurrentTime(); });
        QObject::connect(&player, &PlaybackSource::currentTimeChanged, &model, [&] { model.setCurrentTime(player.currentTime()); });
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
