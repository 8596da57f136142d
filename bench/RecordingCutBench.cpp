// Where the recording is cut, with the real receiver: our AirPlay 1 sender plays 21 tracks of a
// steady tone each (2.5 s, each with its own length and progress) to Debian's shairport-sync behind
// our receiver program and the application's recording road; prints the error of each of the 20
// cuts (file start against the frame where its track began) and their median and worst.
// Run it inside the private namespace:  tests/e2e/namespace-run.sh build/bin/bench_recording_cuts
#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "library/MusicLibrary.h"
#include "receiver/ReceiverController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kTracks = 21;
constexpr double kSeconds = 2.5;
constexpr int kMutedFrames = 9 * 352;

bool waitFor(const std::function<bool()>& condition, int seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

// 16-bit stereo samples of the tones, one after the other, padded to whole packets of 352 frames.
QByteArray tones(const std::vector<double>& hertz) {
    QByteArray samples;
    for (double tone : hertz)
        for (int i = 0; i < static_cast<int>(kSeconds * kRate); ++i) {
            const auto sample = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * tone * i / kRate)));
            samples.append(reinterpret_cast<const char*>(&sample), 2).append(reinterpret_cast<const char*>(&sample), 2);
        }
    samples.append((352 - (samples.size() / 4) % 352) % 352 * 4, '\0');
    return samples;
}

QByteArray wav(const QByteArray& samples) {
    QByteArray out("RIFF");
    const auto u32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    u32(36 + static_cast<uint32_t>(samples.size()));
    out.append("WAVEfmt ");
    u32(16), u16(1), u16(2), u32(kRate), u32(kRate * 4), u16(4), u16(16);
    out.append("data");
    u32(static_cast<uint32_t>(samples.size()));
    return out + samples;
}

QByteArray decode(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", path, "-f", "s32le", "-ac", "2", "-ar", "44100", "-"});
    ffmpeg.waitForFinished(60000);
    return ffmpeg.readAllStandardOutput();
}

QByteArray widened(const QByteArray& samples16) {
    QByteArray out;
    for (qsizetype i = 0; i + 1 < samples16.size(); i += 2) out.append('\0').append('\0').append(samples16.mid(i, 2));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    const QByteArray root = QFile::encodeName(home.path());
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    QCoreApplication app(argc, argv);
    QTemporaryDir helpers, emptyBin;
    QFile::link(TUNDRA_BRIDGE_PROGRAM, helpers.filePath("shairport-sync"));
    qputenv("TUNDRA_MUSIC_HELPER_DIR", QFile::encodeName(helpers.path()));
    Log::startFileLogging(home.path() + "/tundra-music.log");

    AppState state;
    MusicLibrary library(AppPaths::libraryRoot());
    ReceiverController::Options options;
    options.helperBinDir = emptyBin.path();
    ReceiverController receiver(state, library, options);
    receiver.start();
    if (!waitFor([&] { return state.phase() == AppState::Phase::running; }, 60)) return 1;

    std::vector<double> hertz;
    QJsonArray events;
    for (int i = 0; i < kTracks; ++i) {
        hertz.push_back(std::vector<double>{440, 660, 990}[static_cast<size_t>(i % 3)]);
        events.append(QJsonObject{{"at", i * kSeconds}, {"kind", "track"}, {"title", QString("Track %1").arg(i + 10)},
                                  {"artist", "Bench"}, {"duration", 100 + i}, {"elapsed", 0}});
    }
    const QByteArray samples = tones(hertz);
    {
        QFile file(home.filePath("tones.wav"));
        file.open(QIODevice::WriteOnly);
        file.write(wav(samples));
    }
    {
        QFile file(home.filePath("script.json"));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(QJsonObject{{"wav", home.filePath("tones.wav")}, {"events", events}}).toJson());
    }
    QThread::sleep(2);  // the receiver announces itself
    QProcess player;
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(AIRPLAY_SENDER_PATH, {home.filePath("script.json"), home.filePath("record.json")});
    if (!waitFor([&] { return player.state() == QProcess::NotRunning; }, 300) || player.exitCode() != 0) return 1;
    waitFor([&] { return !state.remoteControlReady(); }, 30);
    receiver.stopAndWait(30);
    receiver.shutdown();

    QByteArray all;
    std::vector<int64_t> fileStarts;
    for (int i = 0; i < kTracks; ++i) {
        fileStarts.push_back(all.size() / 8);
        all += decode(state.outputDir() + QString("/Bench - Track %1.flac").arg(i + 10));
    }
    const QByteArray unmuted = widened(samples).mid(kMutedFrames * 8);
    const qsizetype at = all.indexOf(unmuted.left(512));
    if (at < 0 || at % 8 != 0 || all.mid(at, unmuted.size()) != unmuted) {
        std::printf("the sent audio is not in the recordings whole\n");
        return 1;
    }
    const int64_t first = at / 8 - kMutedFrames;
    std::vector<double> errors;
    for (int i = 1; i < kTracks; ++i) {
        const double error = double(fileStarts[static_cast<size_t>(i)] - (first + std::llround(i * kSeconds * kRate))) / kRate;
        errors.push_back(error);
        std::printf("cut %2d: %+.4f s\n", i, error);
    }
    std::vector<double> sizes;
    for (double e : errors) sizes.push_back(std::abs(e));
    std::sort(sizes.begin(), sizes.end());
    const double median = (sizes[sizes.size() / 2 - 1] + sizes[sizes.size() / 2]) / 2;
    std::printf("%zu cuts: median error %.4f s, worst %.4f s\n", sizes.size(), median, sizes.back());
    return 0;
}
