// The recording road for many recordings of one title: 8,000 short segments of the same track, each
// turned into a tagged FLAC file with its lyrics by the encode job, in one recordings folder. Naming
// must stay flat: the last 1,000 songs within 1.2 times the time of the first 1,000.
// Run by hand: build/bin/bench_recording_names [count]
#include "library/TrackInfo.h"
#include "receiver/audio/StreamFormat.h"
#include "receiver/recording/RecordingLibrary.h"
#include "receiver/recording/SegmentEncodeJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <vector>

namespace {

// Processor time of this process so far (user and system), in seconds: the share of a busy machine
// that waits for the processor is left out.
double processorSeconds() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 8000;
    constexpr int perBlock = 1000;
    QTemporaryDir scratch;
    const QString folder = scratch.path() + "/recordings";
    const RecordingLibrary library(folder);
    const TrackInfo track{QStringLiteral("Some Artist"), QStringLiteral("A Song Title"), QStringLiteral("An Album"),
                          12.0, std::nullopt, std::nullopt};
    const QString lyrics = QStringLiteral("[00:01.00]A line\n[00:02.00]Another line\n");
    // A tenth of a second of quiet noise.
    QByteArray pcm(StreamFormat::kBytesPerSecond / 10, Qt::Uninitialized);
    for (qsizetype i = 0; i < pcm.size(); ++i) pcm[i] = char((i * 7919) & 0x0F);

    std::vector<double> blocks;
    std::vector<double> processor;
    QElapsedTimer block;
    block.start();
    double processorAtStart = processorSeconds();
    for (int i = 1; i <= count; ++i) {
        const QString segment = scratch.path() + QStringLiteral("/segment-%1.pcm").arg(i);
        QFile file(segment);
        if (!file.open(QIODevice::WriteOnly) || file.write(pcm) != pcm.size()) return 1;
        file.close();
        if (!SegmentEncodeJob::run(segment, track, lyrics, library)) {
            std::fprintf(stderr, "recording %d was not saved\n", i);
            return 1;
        }
        if (i % perBlock == 0) {
            blocks.push_back(block.nsecsElapsed() / 1e9);
            processor.push_back(processorSeconds() - processorAtStart);
            processorAtStart = processorSeconds();
            std::printf("songs %5d-%5d  %7.2f s  (processor %6.2f s)\n", i - perBlock + 1, i, blocks.back(),
                        processor.back());
            std::fflush(stdout);
            block.restart();
        }
    }
    const qsizetype songs = QDir(folder).entryList({QStringLiteral("*.flac")}, QDir::Files).size();
    std::printf("%lld songs in the folder\n", qlonglong(songs));
    if (blocks.size() >= 2)
        std::printf("last 1,000 / first 1,000: %.2f, processor time %.2f (goal: at most 1.20)\n",
                    blocks.back() / blocks.front(), processor.back() / processor.front());
    return songs == count ? 0 : 1;
}
