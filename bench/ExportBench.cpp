// Conversion of a 10-minute 24-bit stereo FLAC to M4A (AAC 256 kb/s) by the export's converter, side by
// side with `ffmpeg -i IN.flac -c:a aac -b:a 256k OUT.m4a` on the same file; and the converter's peak
// memory for a 1-minute and a 10-minute file, each converted in a process of its own.
// Run by hand: build/bin/bench_export
#include "export/Cancellation.h"
#include "export/M4aTranscoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <functional>

namespace {

constexpr int rounds = 3;

bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    if (output) *output = process.readAllStandardOutput();
    return true;
}

// Music-like content: tones with vibrato and a little noise, 24-bit.
bool makeFlac(const QString& path, int seconds) {
    return run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                          QStringLiteral("aevalsrc=0.3*sin(2*PI*(220+0.5*sin(5*t))*t)+0.2*sin(2*PI*330*t)+"
                                         "0.02*(random(0)-0.5)|0.3*sin(2*PI*221*t)+0.1*sin(2*PI*1375*t)+"
                                         "0.02*(random(1)-0.5):s=44100:d=%1")
                              .arg(seconds),
                          "-c:a", "flac", "-sample_fmt", "s32", "-bits_per_raw_sample", "24", path});
}

double bestSeconds(const std::function<bool()>& once) {
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!once()) return -1;
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

bool convert(const QString& source, const QString& target) {
    Cancellation cancellation;
    try {
        M4aTranscoder::transcode(source, target, {}, cancellation);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "conversion failed: %s\n", e.what());
        return false;
    }
}

long peakKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == "--convert") {  // one conversion, then the process's peak memory
        if (!convert(args[2], args[3])) return 1;
        std::printf("%ld\n", peakKilobytes());
        return 0;
    }

    QTemporaryDir dir;
    const QString longFlac = dir.path() + "/ten-minutes.flac";
    const QString shortFlac = dir.path() + "/one-minute.flac";
    if (!makeFlac(longFlac, 600) || !makeFlac(shortFlac, 60)) return 1;

    const double ours = bestSeconds([&] { return convert(longFlac, dir.path() + "/ours.m4a"); });
    const double tool = bestSeconds([&] {
        return run("ffmpeg", {"-v", "error", "-y", "-i", longFlac, "-c:a", "aac", "-b:a", "256k", dir.path() + "/tool.m4a"});
    });
    std::printf("10-minute 24-bit FLAC to M4A, best of %d: converter %.2f s (%.0fx real time), ffmpeg %.2f s; "
                "converter speed %.2fx ffmpeg's\n",
                rounds, ours, 600 / ours, tool, tool / ours);

    for (const QString& source : {shortFlac, longFlac}) {
        QByteArray output;
        if (!run(app.applicationFilePath(), {"--convert", source, dir.path() + "/memory.m4a"}, &output)) return 1;
        std::printf("peak memory converting %s: %ld KiB\n", qPrintable(QFileInfo(source).fileName()),
                    output.trimmed().toLong());
    }
    return 0;
}
