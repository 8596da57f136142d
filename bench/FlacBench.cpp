// Encoding speed of FlacEncoder against the flac tool on the same 60 seconds of 24-bit stereo audio, and
// the speed of reading the tags of 1,000 FLAC files. Run by hand: build/bin/bench_flac
#include "library/AudioMetadata.h"
#include "library/FlacEncoder.h"
#include "library/FlacTagger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

namespace {

constexpr int sampleRate = 44100;
constexpr int seconds = 60;
constexpr int rounds = 3;
constexpr int tagFiles = 1000;

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Music-like content: a few tones with slow vibrato and a little noise, at 24-bit precision, written
// once as the recording's 32-bit input and once as the 24-bit raw input the flac tool reads.
void makeInputs(const QString& pcmPath, const QString& rawPath) {
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 2000);
    const qint64 frames = qint64(sampleRate) * seconds;
    QByteArray pcm(frames * 8, Qt::Uninitialized);
    QByteArray raw(frames * 6, Qt::Uninitialized);
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(i) / sampleRate;
        for (int channel = 0; channel < 2; ++channel) {
            const double tone = 0.3 * std::sin(2 * M_PI * (220 + channel) * t + std::sin(t * 5)) +
                                0.2 * std::sin(2 * M_PI * 330 * t) + 0.1 * std::sin(2 * M_PI * 1375 * t);
            const qint32 sample24 = qint32(std::lround(tone * 8388607 * 0.9 + noise(random)));
            const qint64 n = i * 2 + channel;
            qToLittleEndian<qint32>(qint32(quint32(sample24) << 8) | qint32(random() & 0xFF), pcm.data() + 4 * n);
            raw[3 * n] = char(sample24 & 0xFF);
            raw[3 * n + 1] = char((sample24 >> 8) & 0xFF);
            raw[3 * n + 2] = char((sample24 >> 16) & 0xFF);
        }
    }
    writeBytes(pcmPath, pcm);
    writeBytes(rawPath, raw);
}

// Best wall-clock time of `rounds` runs after one warm-up run.
double bestSeconds(const std::function<void()>& run) {
    run();
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

void runFlacTool(const QString& rawPath, const QString& out) {
    QProcess::execute("flac", {"-5", "-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed",
                               "--channels=2", "--bps=24", "--sample-rate=44100", "-o", out, rawPath});
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString pcmPath = dir.path() + "/in.pcm";
    const QString rawPath = dir.path() + "/in.raw";
    makeInputs(pcmPath, rawPath);

    const double ours = bestSeconds([&] { FlacEncoder::encode(pcmPath, dir.path() + "/ours.flac", sampleRate, 2); });
    const double tool = bestSeconds([&] { runFlacTool(rawPath, dir.path() + "/tool.flac"); });
    std::printf("encode %d s of 24-bit stereo at level 5: FlacEncoder %.3f s (%lld bytes), flac %.3f s (%lld bytes)\n",
                seconds, ours, QFile(dir.path() + "/ours.flac").size(), tool, QFile(dir.path() + "/tool.flac").size());
    std::printf("speed relative to the flac tool: %.3f (goal >= 0.95)\n", tool / ours);

    // 1,000 recordings of half a second, each with three tags and a 40 KiB cover.
    {
        QFile in(pcmPath);
        in.open(QIODevice::ReadOnly);
        writeBytes(dir.path() + "/short.pcm", in.read(sampleRate / 2 * 8));
    }
    QByteArray cover("\xFF\xD8\xFF\xE0");
    std::mt19937 random(5);
    while (cover.size() < 40 * 1024) cover.append(char(random()));
    const QString first = dir.path() + "/song-0.flac";
    FlacEncoder::encode(dir.path() + "/short.pcm", first, sampleRate, 2);
    FlacTagger::write(TrackInfo{"Some Artist", "Some Title", "Some Album", {}, {}, cover}, first);
    for (int i = 1; i < tagFiles; ++i) QFile::copy(first, dir.path() + QString("/song-%1.flac").arg(i));

    int found = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < tagFiles; ++i) {
        found += !AudioMetadata::read(dir.path() + QString("/song-%1.flac").arg(i)).title.isEmpty();
    }
    const double elapsed = timer.nsecsElapsed() / 1e9;
    std::printf("read tags of %d FLAC files (%d with a title): %.3f s, %.0f files per second\n", tagFiles, found,
                elapsed, tagFiles / elapsed);
    return found == tagFiles ? 0 : 1;
}
