// The local player's file player against the sound server:
// - CPU seconds per second of playback of a 24-bit 96 kHz FLAC and of an MP3, side by side with
//   `ffmpeg -i FILE -f pulse default` playing the same file;
// - time from play() to the first sound leaving the server (seen on the null sink's monitor, so an
//   upper bound), and from a seek to the new position being heard;
// - peak memory while a two-hour FLAC plays at its start, middle and end, beside a one-minute one.
//
// Run by hand: build/bin/bench_player. It uses the sound server in PULSE_SERVER, else starts a
// private one through scripts/test.d/services-pulseaudio.sh.
#include "playback/engine/FfmpegAudioFilePlayer.h"

#include "BenchProcess.h"
#include "BenchSoundServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

long peakRssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void makeFile(const QString& path, const QString& source, const QStringList& codec) {
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
    runOrExit(QStringLiteral("ffmpeg"), arguments << codec << path);
}

// Listens to the default sink's monitor in 2 ms pieces and tells when sound first came after arm().
class SoundWatch {
public:
    SoundWatch() {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = 96 * 4;  // 2 ms
        int error = 0;
        stream_ = pa_simple_new(nullptr, "bench", PA_STREAM_RECORD, "@DEFAULT_MONITOR@", "watch", &spec, nullptr,
                                &attr, &error);
        if (!stream_) {
            std::fprintf(stderr, "cannot record: %d\n", error);
            std::exit(1);
        }
        thread_ = std::thread([this] {
            float block[96];
            while (!quit_) {
                if (pa_simple_read(stream_, block, sizeof block, nullptr) < 0) return;
                bool loud = false;
                for (float x : block) loud = loud || std::fabs(x) > 0.05f;
                if (loud && armed_.load()) {
                    heardAt_ = Clock::now();
                    armed_ = false;
                }
            }
        });
    }
    ~SoundWatch() {
        quit_ = true;
        thread_.join();
        pa_simple_free(stream_);
    }
    void arm() { armed_ = true; }
    // Milliseconds from `from` to the first sound after arm(), or -1.
    double millisecondsSince(Clock::time_point from) {
        const auto deadline = Clock::now() + 5s;
        while (armed_ && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
        if (armed_) return -1;
        return std::chrono::duration<double, std::milli>(heardAt_.load() - from).count();
    }

private:
    pa_simple* stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> armed_{false};
    std::atomic<Clock::time_point> heardAt_{};
};

// A file player with `path` ready at its start; `finished` is set at its end.
std::unique_ptr<AudioFilePlayer> open(const QString& path, std::atomic<bool>& finished, double* duration = nullptr) {
    auto player = std::make_unique<FfmpegAudioFilePlayer>();
    std::atomic<int> answer{0};  // 1 ready, 2 failed
    std::atomic<double> length{0};
    player->setHandlers({[&](AudioFilePlayer::Ticket, double seconds) { length = seconds; answer = 1; },
                         [&](AudioFilePlayer::Ticket, PlaybackFailure) { answer = 2; },
                         [&finished](AudioFilePlayer::Ticket) { finished = true; },
                         [](AudioFilePlayer::Ticket, std::optional<PlaybackFailure>) {}});
    player->open(1, path, false);
    while (answer == 0) std::this_thread::sleep_for(1ms);
    if (answer != 1) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        std::exit(1);
    }
    if (duration) *duration = length;
    return player;
}

void compareCpu(const QString& name, const QString& path, double seconds) {
    std::atomic<bool> finished{false};
    const double before = cpuSeconds();
    {
        auto player = open(path, finished);
        player->play();
        while (!finished) std::this_thread::sleep_for(20ms);
    }
    const double ours = (cpuSeconds() - before) / seconds;

    const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
    runOrExit(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                   QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("pulse"),
                                   QStringLiteral("default")});
    const double theirs = (cpuSeconds(RUSAGE_CHILDREN) - childBefore) / seconds;
    std::printf("%-22s CPU per second of playback: player %.4f s, ffmpeg -f pulse %.4f s (%.0f%%)\n", qPrintable(name),
                ours, theirs, theirs > 0 ? 100 * ours / theirs : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const auto server = ensureSoundServer(dir.path());
    const double seconds = 20;

    const QString tone = QStringLiteral("aevalsrc='0.5*sin(2*PI*440*t)|0.5*sin(2*PI*660*t)':s=%1:d=%2");
    const QString hiRes = dir.filePath(QStringLiteral("hires.flac"));
    makeFile(hiRes, tone.arg(96000).arg(seconds), {QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-sample_fmt"), QStringLiteral("s32")});
    const QString mp3 = dir.filePath(QStringLiteral("tone.mp3"));
    makeFile(mp3, tone.arg(44100).arg(seconds), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("320k")});
    compareCpu(QStringLiteral("24-bit 96 kHz FLAC"), hiRes, seconds);
    compareCpu(QStringLiteral("MP3 320 kb/s"), mp3, seconds);

    // Silence, then sound from second 10: play and seek are timed to the first sound on the monitor.
    const QString halves = dir.filePath(QStringLiteral("halves.flac"));
    makeFile(halves, QStringLiteral("aevalsrc='if(gte(t,10),0.5*sin(2*PI*440*t),0)':s=44100:d=20"),
             {QStringLiteral("-c:a"), QStringLiteral("flac")});
    {
        SoundWatch watch;
        std::vector<double> starts, seeks;
        for (int i = 0; i < 11; ++i) {
            std::atomic<bool> finished{false};
            auto player = open(halves, finished);
            player->setCurrentTime(10);
            std::this_thread::sleep_for(100ms);
            watch.arm();
            auto began = Clock::now();
            player->play();
            starts.push_back(watch.millisecondsSince(began));
            player->setCurrentTime(2);
            std::this_thread::sleep_for(500ms);  // silence plays
            watch.arm();
            began = Clock::now();
            player->setCurrentTime(10);
            seeks.push_back(watch.millisecondsSince(began));
            if (i == 0) {  // the first round wakes the idle sink and the watch: not counted
                starts.clear();
                seeks.clear();
            }
        }
        std::sort(starts.begin(), starts.end());
        std::sort(seeks.begin(), seeks.end());
        std::printf("play to first sound: median %.1f ms, worst %.1f ms\n", starts[starts.size() / 2], starts.back());
        std::printf("seek to new sound:   median %.1f ms, worst %.1f ms\n", seeks[seeks.size() / 2], seeks.back());
    }

    const QString shortFile = dir.filePath(QStringLiteral("minute.flac"));
    const QString longFile = dir.filePath(QStringLiteral("two-hours.flac"));
    makeFile(shortFile, tone.arg(44100).arg(60), {QStringLiteral("-c:a"), QStringLiteral("flac")});
    makeFile(longFile, tone.arg(44100).arg(7200), {QStringLiteral("-c:a"), QStringLiteral("flac")});
    for (const QString& path : {shortFile, longFile}) {
        std::atomic<bool> finished{false};
        const long before = peakRssKiB();
        long peak = before;
        double duration = 0;
        auto player = open(path, finished, &duration);
        player->play();
        for (double at : {0.0, duration / 2, duration - 3}) {
            player->setCurrentTime(at);
            for (int i = 0; i < 20; ++i) {
                std::this_thread::sleep_for(100ms);
                peak = std::max(peak, peakRssKiB());
            }
        }
        std::printf("%-16s (%5.0f s): resident memory grew by at most %ld KiB while playing\n",
                    qPrintable(QFileInfo(path).fileName()), duration, peak - before);
    }
    return 0;
}
