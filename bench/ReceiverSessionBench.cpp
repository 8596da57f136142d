// The receiver program in a real session: our AirPlay 1 sender plays three 12-second tracks, the
// second with a 5 MB cover, to Debian's shairport-sync behind our receiver program and the
// application's recording road. Prints the time from the receiver beginning to write the cover to our
// program to the application holding it, and the CPU time per second of audio of our program beside
// that of shairport-sync itself in the same session.
// Run it inside the private namespace:  tests/e2e/namespace-run.sh build/bin/bench_receiver_session
#include "BenchProcess.h"
#include "BenchReceiverHome.h"
#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "library/MusicLibrary.h"
#include "receiver/ReceiverController.h"
#include "receiver/helpers/PidFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <unistd.h>

namespace {

constexpr int kRate = 44100;
constexpr int kTracks = 3;
constexpr double kSeconds = 12;

bool waitFor(const std::function<bool()>& condition, int seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return true;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

QByteArray wav(int tracks) {
    QByteArray samples;
    for (int t = 0; t < tracks; ++t)
        for (int i = 0; i < static_cast<int>(kSeconds * kRate); ++i) {
            const auto sample = static_cast<int16_t>(std::lround(9000 * std::sin(2 * M_PI * (440 + 220 * t) * i / kRate)));
            samples.append(reinterpret_cast<const char*>(&sample), 2).append(reinterpret_cast<const char*>(&sample), 2);
        }
    samples.append((352 - (samples.size() / 4) % 352) % 352 * 4, '\0');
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

// The real receiver: the only child of our program.
int childOf(int pid) {
    QFile file(QString("/proc/%1/task/%1/children").arg(pid));
    file.open(QIODevice::ReadOnly);
    return file.readAll().trimmed().split(' ').value(0).toInt();
}

}  // namespace

int main(int argc, char** argv) {
    BenchReceiverHome place;
    QTemporaryDir& home = place.home;
    QCoreApplication app(argc, argv);
    place.startLog();

    AppState state;
    MusicLibrary library(AppPaths::libraryRoot());
    ReceiverController::Options options;
    options.helperBinDir = place.emptyBin.path();
    ReceiverController receiver(state, library, options);
    receiver.start();
    if (!waitFor([&] { return state.phase() == AppState::Phase::running; }, 60)) return 1;
    const auto program = PidFile::read(AppPaths::pidFile("shairport-sync"));
    if (!program) return 1;
    const int real = childOf(*program);

    QByteArray cover(5 << 20, '\0');
    for (qsizetype i = 0; i < cover.size(); ++i) cover[i] = static_cast<char>(i * 131 + i / 4099);
    writeFile(home.filePath("cover.jpg"), cover);
    QJsonArray events;
    for (int i = 0; i < kTracks; ++i) {
        QJsonObject track{{"at", i * kSeconds}, {"kind", "track"}, {"title", QString("Track %1").arg(i + 1)},
                          {"artist", "Bench"}, {"duration", kSeconds}, {"elapsed", 0}, {"progress", true}};
        if (i == 1) track.insert("cover", home.filePath("cover.jpg"));
        events.append(track);
    }
    writeFile(home.filePath("tones.wav"), wav(kTracks));
    writeFile(home.filePath("script.json"),
              QJsonDocument(QJsonObject{{"wav", home.filePath("tones.wav")}, {"events", events}}).toJson());
    QThread::sleep(2);  // the receiver announces itself

    const double programBefore = processActivity(*program).cpuSeconds;
    const double realBefore = processActivity(real).cpuSeconds;
    QProcess player;
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(AIRPLAY_SENDER_PATH, {home.filePath("script.json"), home.filePath("record.json")});
    QElapsedTimer clock;
    clock.start();
    // When the receiver began writing the cover: our program logs when it has taken the whole item and
    // how long after its first bytes that was.
    std::optional<qint64> coverTaken, coverHeld;
    waitFor([&] {
        if (!coverTaken) {
            QFile log(AppPaths::shairportLog());
            log.open(QIODevice::ReadOnly);
            const QByteArray text = log.readAll();
            const QRegularExpressionMatch taken =
                QRegularExpression(QStringLiteral("took a cover of \\d+ bytes, (\\d+) ms after its first bytes"))
                    .match(QString::fromUtf8(text));
            if (taken.hasMatch()) coverTaken = clock.elapsed() - taken.captured(1).toLongLong();
        }
        if (!coverHeld && state.currentTrackArtwork() && state.currentTrackArtwork()->size() == cover.size())
            coverHeld = clock.elapsed();
        return player.state() == QProcess::NotRunning;
    }, 300);
    waitFor([&] { return !state.remoteControlReady(); }, 30);
    const double programCpu = processActivity(*program).cpuSeconds - programBefore;
    const double realCpu = processActivity(real).cpuSeconds - realBefore;
    const double audioSeconds = kTracks * kSeconds;
    receiver.stopAndWait(30);
    receiver.shutdown();

    if (coverTaken && coverHeld)
        std::printf("5 MB cover: the application holds it %.3f s after the receiver began writing it to our program\n",
                    double(*coverHeld - *coverTaken) / 1000);
    else
        std::printf("5 MB cover: %s\n", coverTaken ? "never reached the application" : "never came");
    std::printf("CPU per second of audio: our program %.5f s, shairport-sync %.5f s (%.2fx)\n",
                programCpu / audioSeconds, realCpu / audioSeconds, realCpu > 0 ? programCpu / realCpu : 0.0);
    return 0;
}
