// The recording road under load: 10 minutes of audio pushed into the audio pipe as fast as the audio
// thread takes it (reader, segment writer and live monitor on a null sink), once alone and once with a
// FLAC encode running beside it, then 10 seconds at the sender's real pace, where the monitor plays
// everything. Reports the CPU seconds the road spends per second of audio (the sender stand-in and the
// encoder excluded) and the longest time one pipe write waited. Ahead of real time the monitor drops
// what would pile up beyond half a second, so its full cost shows only in the paced run.
//
// Run by hand: build/bin/bench_datapath. It uses the sound server in PULSE_SERVER, else starts a
// private one through scripts/test.d/services-pulseaudio.sh.
#include "core/AppPaths.h"
#include "core/AppState.h"
#include "library/FlacEncoder.h"
#include "receiver/audio/AudioPipeline.h"
#include "receiver/audio/StreamFormat.h"

#include "BenchSoundServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <pthread.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr qint64 kBytesPerSecond = StreamFormat::kBytesPerSecond;
constexpr int kPacketBytes = 352 * 8;  // one receiver packet, the least the receiver program writes at a time

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double threadCpuSeconds() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// A stereo tone packet in the pipe's format.
QByteArray packet(qint64 firstFrame) {
    QByteArray bytes(kPacketBytes, Qt::Uninitialized);
    for (int i = 0; i < kPacketBytes / 8; ++i) {
        const double t = double(firstFrame + i) / StreamFormat::kSampleRate;
        const auto sample = qint32(std::lround(0.3 * std::sin(2 * M_PI * 440 * t) * 2147483647.0));
        qToLittleEndian<qint32>(sample, bytes.data() + 8 * i);
        qToLittleEndian<qint32>(sample, bytes.data() + 8 * i + 4);
    }
    return bytes;
}

// The sender's end of the pipe, opened as the receiver program opens it.
int openWriter(const QString& path) {
    for (;;) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO) return -1;
        std::this_thread::sleep_for(5ms);
    }
}

struct Result {
    double audioSeconds = 0;
    double wallSeconds = 0;
    double roadCpuSeconds = 0;
    double longestWriteMs = 0;
};

// Writes `audioSeconds` of audio; `paced` keeps to real time. `otherCpu` gives the CPU seconds of
// threads that are not part of the road (the encoder), read before and after.
Result push(AudioPipeline& pipeline, double audioSeconds, bool paced, const std::function<double()>& otherCpu) {
    pipeline.start();
    const int fd = openWriter(AppPaths::audioFIFO());
    if (fd < 0) {
        std::perror("audio pipe");
        std::exit(1);
    }
    std::vector<QByteArray> packets;
    for (int i = 0; i < 100; ++i) packets.push_back(packet(qint64(i) * kPacketBytes / 8));

    const qint64 total = qint64(audioSeconds * kBytesPerSecond) / kPacketBytes * kPacketBytes;
    const double cpu0 = processCpuSeconds(), writer0 = threadCpuSeconds(), other0 = otherCpu();
    const auto start = Clock::now();
    auto next = start;
    Clock::duration longest{};
    for (qint64 sent = 0, i = 0; sent < total; sent += kPacketBytes, ++i) {
        const QByteArray& bytes = packets[std::size_t(i % 100)];
        const auto before = Clock::now();
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                std::perror("write");
                std::exit(1);
            }
            done += n;
        }
        longest = std::max(longest, Clock::now() - before);
        if (paced) {
            next += std::chrono::microseconds(1'000'000LL * kPacketBytes / kBytesPerSecond);
            std::this_thread::sleep_until(next);
        }
    }
    while (pipeline.segmentWriter().bytesWritten() < total) std::this_thread::sleep_for(1ms);
    pipeline.monitor().drainFor(10s);

    Result result;
    result.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.roadCpuSeconds = (processCpuSeconds() - cpu0) - (threadCpuSeconds() - writer0) - (otherCpu() - other0);
    result.audioSeconds = double(total) / kBytesPerSecond;
    result.longestWriteMs = std::chrono::duration<double, std::milli>(longest).count();
    ::close(fd);
    pipeline.stop();
    return result;
}

void report(const char* name, const Result& r) {
    std::printf("%-34s %7.1f s audio in %6.2f s: %.5f CPU s per audio s (%.0fx real time on one core), "
                "longest pipe write %.2f ms\n",
                name, r.audioSeconds, r.wallSeconds, r.roadCpuSeconds / r.audioSeconds,
                r.audioSeconds / std::max(r.roadCpuSeconds, 1e-9), r.longestWriteMs);
}


}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()) + "/data");
    QCoreApplication app(argc, argv);
    const auto server = ensureSoundServer(home.path());

    AppPaths::ensureDirectories();
    ::mkfifo(QFile::encodeName(AppPaths::audioFIFO()).constData(), 0644);
    AppState state;
    AudioPipeline pipeline(state);
    pipeline.segmentWriter().setOnClosed([](const SegmentWriter::ClosedSegment& s) { QFile::remove(s.pcmPath); });

    // A minute of audio for the encoder to chew on, over and over.
    const QString encodeInput = home.path() + QStringLiteral("/encode-input.pcm");
    {
        QFile file(encodeInput);
        file.open(QIODevice::WriteOnly);
        for (qint64 frame = 0; frame < 60 * StreamFormat::kSampleRate; frame += kPacketBytes / StreamFormat::kBytesPerFrame) file.write(packet(frame));
    }

    const auto none = [] { return 0.0; };
    report("10 min, as fast as it goes", push(pipeline, 600, false, none));

    std::atomic<bool> encoding{true};
    std::atomic<int> encodes{0};
    std::thread encoder([&] {
        while (encoding) {
            FlacEncoder::encode(encodeInput, home.path() + QStringLiteral("/out.flac"), StreamFormat::kSampleRate,
                                StreamFormat::kChannels);
            ++encodes;
        }
    });
    clockid_t encoderClock{};
    pthread_getcpuclockid(encoder.native_handle(), &encoderClock);
    report("10 min, with a FLAC encode beside", push(pipeline, 600, false, [&] { return cpuSeconds(encoderClock); }));
    encoding = false;
    encoder.join();
    std::printf("%-34s %d minute-long encodes ran meanwhile\n", "", encodes.load());

    report("10 s at the sender's pace", push(pipeline, 10, true, none));
    if (server) {
        server->terminate();
        server->waitForFinished(5000);
    }
    return 0;
}
