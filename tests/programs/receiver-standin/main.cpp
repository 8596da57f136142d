// Stands in for Debian's shairport-sync 3.3.8 behind our receiver program, started as
//   receiver-standin -c CONFIG -o pipe -u [-v...]   or   receiver-standin -V
// It reads the configuration it is given for its two pipes and behaves as TUNDRA_STANDIN_MODE says:
//   "exit:N"       exits with status N at once
//   "ignore-term"  ignores the terminate signal and waits to be killed
//   "pattern"      writes TUNDRA_STANDIN_FRAMES frames of a sample ramp and, once they have been
//                  read, the items of TUNDRA_STANDIN_META as fast as the pipe takes them, then waits
//   "session"      replays a captured AirPlay 1 session with the real receiver's measured timing: the
//                  items of TUNDRA_STANDIN_META when the sender of TUNDRA_STANDIN_TIMING sent them, and
//                  the audio of each track (one sine tone each, TUNDRA_STANDIN_TONES="440,660,990")
//                  0.994 s later, after a lead-in of 88,151 frames of near-silence (a dither of 0 and
//                  -1, like the muted first packets); the sender comes 2.5 s after the start, when the
//                  application reads the pipes; then waits
// Every mode writes its process id to TUNDRA_STANDIN_PIDFILE when that is set.
#include "shairport-sync/MetadataItem.h"
#include "shairport-sync/ReceiverConfig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr int kLeadInFrames = 88151;
constexpr double kLatencySeconds = 0.994;  // how far the items run ahead of their audio
constexpr int kPacketFrames = 352;
constexpr int kMutedPackets = 9;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            std::exit(70);
        done += static_cast<size_t>(written);
    }
}

std::string frame16(int left, int right) {
    std::string bytes(4, '\0');
    bytes[0] = static_cast<char>(left & 0xff);
    bytes[1] = static_cast<char>((left >> 8) & 0xff);
    bytes[2] = static_cast<char>(right & 0xff);
    bytes[3] = static_cast<char>((right >> 8) & 0xff);
    return bytes;
}

// The receiver's near-silence: each sample 0 or -1.
std::string dither(int frames) {
    std::string bytes;
    for (int i = 0; i < frames; ++i)
        bytes += frame16(-((i * 7) % 3 == 0), -((i * 5) % 2 == 0));
    return bytes;
}

std::vector<bridge::MetadataItemStream::Cut> fixtureItems() {
    QFile file(QString::fromStdString(env("TUNDRA_STANDIN_META")));
    if (!file.open(QIODevice::ReadOnly))
        std::exit(71);
    const QByteArray bytes = file.readAll();
    bridge::MetadataItemStream stream;
    return stream.feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

[[noreturn]] void waitForever() {
    for (;;)
        pause();
}

void writePattern(int audio, int metadata) {
    const int frames = std::atoi(env("TUNDRA_STANDIN_FRAMES").c_str());
    std::string bytes;
    for (int i = 0; i < frames; ++i)
        bytes += frame16(static_cast<int16_t>(i * 7 - 32768), static_cast<int16_t>(32767 - i * 5));
    writeAll(audio, bytes);
    // The items follow once all the audio has been read, so they all count at its end.
    for (int waiting = 1; waiting > 0;) {
        if (ioctl(audio, FIONREAD, &waiting) != 0)
            break;
        if (waiting > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const auto& cut : fixtureItems())
        writeAll(metadata, cut.text + "\n");
}

// Items with the time (seconds from the session's start) at which the sender sent them: the session's
// opening items at 0, each track's items when its track event was sent, each later volume item when
// its volume event was sent, and the closing items after the last audio.
std::vector<std::pair<double, std::string>> timedItems(double& streamSeconds, std::vector<double>& trackStarts) {
    QFile file(QString::fromStdString(env("TUNDRA_STANDIN_TIMING")));
    if (!file.open(QIODevice::ReadOnly))
        std::exit(72);
    const auto sender = QJsonDocument::fromJson(file.readAll()).object().value("sender").toObject();
    std::vector<double> trackTimes, volumeTimes;
    for (const auto& value : sender.value("events").toArray()) {
        const auto event = value.toObject();
        if (event.value("kind").toString() == "track") {
            trackTimes.push_back(event.value("sent_at").toDouble());
            trackStarts.push_back(event.value("at").toDouble());
        } else if (!event.value("initial").toBool()) {
            volumeTimes.push_back(event.value("sent_at").toDouble());
        }
    }
    streamSeconds = sender.value("wav_frames").toDouble() / kRate;

    std::vector<std::pair<double, std::string>> items;
    size_t track = 0, volume = 0;
    double at = 0;
    bool started = false;
    for (const auto& cut : fixtureItems()) {
        const auto& code = cut.item.code;
        if (code == "mdst" && track < trackTimes.size())
            at = trackTimes[track++];
        else if (code == "pvol" && started && volume < volumeTimes.size())
            at = volumeTimes[volume++];
        else if (code == "pfls" && started)
            at = kLatencySeconds + streamSeconds;
        started = started || code == "mdst";
        items.emplace_back(at, cut.text + "\n");
    }
    return items;
}

// One write to one of the pipes, due at `seconds` after the start.
struct Write {
    double seconds;
    int fd;
    std::string bytes;
};

// Writes everything from one thread in the order of its times: a stand-in that falls behind on a busy
// machine catches up in a burst, but never writes an item after audio that was due later.
void playSession(int audio, int metadata) {
    double streamSeconds = 0;
    std::vector<double> trackStarts;
    std::vector<Write> writes;
    double itemSeconds = 0;
    for (auto& [seconds, text] : timedItems(streamSeconds, trackStarts)) {
        itemSeconds = std::max(itemSeconds, seconds);
        writes.push_back({itemSeconds, metadata, std::move(text)});
    }
    std::vector<double> tones;
    for (const auto& piece : QString::fromStdString(env("TUNDRA_STANDIN_TONES")).split(','))
        tones.push_back(piece.toDouble());

    writes.push_back({0, audio, dither(kLeadInFrames)});
    const long total = std::lround(streamSeconds * kRate);
    double phase = 0;
    for (long first = 0; first < total; first += kPacketFrames) {
        std::string packet;
        for (long frame = first; frame < std::min(total, first + kPacketFrames); ++frame) {
            size_t track = 0;
            while (track + 1 < trackStarts.size() && frame >= std::lround(trackStarts[track + 1] * kRate))
                ++track;
            if (track < tones.size() && frame == std::lround(trackStarts[track] * kRate))
                phase = 0;
            const double tone = track < tones.size() ? tones[track] : 0;
            const bool muted = first < kMutedPackets * kPacketFrames;
            const int sample = int(std::lround(16000 * std::sin(phase)));
            phase += 2 * M_PI * tone / kRate;
            packet += muted ? dither(1) : frame16(sample, sample);
        }
        writes.push_back({kLatencySeconds + double(first) / kRate, audio, std::move(packet)});
    }
    // Items keep their order, and the lead-in goes before the items of the same moment.
    std::stable_sort(writes.begin(), writes.end(), [&](const Write& a, const Write& b) {
        return a.seconds < b.seconds || (a.seconds == b.seconds && a.fd == audio && b.fd != audio);
    });

    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const auto start = Clock::now();
    for (const auto& write : writes) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(write.seconds)));
        writeAll(write.fd, write.bytes);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "-V") {
        std::printf("3.3.8-libdaemon-OpenSSL-Avahi-ALSA-pipe-metadata-dbus-stand-in\n");
        return 0;
    }
    const std::string mode = env("TUNDRA_STANDIN_MODE");
    // Announced only once ready: a terminate signal sent as soon as the pid file is there must meet the
    // disposition the mode asks for.
    if (mode == "ignore-term")
        std::signal(SIGTERM, SIG_IGN);
    if (const auto pidFile = env("TUNDRA_STANDIN_PIDFILE"); !pidFile.empty()) {
        // Written aside and renamed into place, so a reader never sees part of the number.
        const std::string partial = pidFile + ".partial";
        FILE* file = std::fopen(partial.c_str(), "w");
        if (file) {
            std::fprintf(file, "%d\n", getpid());
            std::fclose(file);
            std::rename(partial.c_str(), pidFile.c_str());
        }
    }
    std::fprintf(stderr, "stand-in receiver started\n");

    if (mode.starts_with("exit:"))
        return std::atoi(mode.c_str() + 5);
    if (mode == "ignore-term")
        waitForever();

    std::string config;
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-c")
            config = args[i + 1];
    bridge::ReceiverConfig settings(config);
    const int audio = open(settings.audioPipe().c_str(), O_WRONLY | O_CLOEXEC);
    const int metadata = open(settings.metadataPipe().c_str(), O_WRONLY | O_CLOEXEC);
    if (audio < 0 || metadata < 0)
        return 73;
    if (mode == "pattern")
        writePattern(audio, metadata);
    else if (mode == "session")
        playSession(audio, metadata);
    waitForever();
}
