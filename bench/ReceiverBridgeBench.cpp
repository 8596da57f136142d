// The receiver program's own work per second of audio: widening the receiver's 16-bit audio as it
// comes (352-frame packets), and cutting, passing on and synthesising the metadata of a captured
// three-track session with covers, and the cutting of the largest items a sender can cause. Reports
// CPU seconds per second of audio, per session and per item. Then the road of a 5 MB cover from the
// moment the receiver has written its picture item: the program's part (cutting, decoding, the
// now-playing list with the picture, written to a real pipe) and the application's (reading the pipe,
// cutting and decoding the item, reading the list), in wall-clock time.
//
// Run by hand: build/bin/bench_receiver_bridge.
#include "core/Log.h"
#include "receiver/metadata/MetadataReader.h"
#include "receiver/metadata/NowPlayingInfo.h"
#include "shairport-sync/FifoOutput.h"
#include "shairport-sync/MetadataItem.h"
#include "shairport-sync/NowPlayingSynthesizer.h"
#include "shairport-sync/SampleWidener.h"

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The receiver's items for a track with a 5 MB cover, through the program's synthesiser into a real
// pipe, and read from it by the application's reader.
void coverRoad() {
    std::string cover(5 << 20, '\0');
    for (size_t i = 0; i < cover.size(); ++i)
        cover[i] = static_cast<char>(i * 131 + i / 4099);
    const std::string picture = bridge::encodeItem({"ssnc", "PICT", cover});
    const std::string listing = bridge::encodeItem({"ssnc", "mdst", "1"}) +
                                bridge::encodeItem({"core", "minm", "Song"}) + bridge::encodeItem({"ssnc", "mden", "1"});

    QTemporaryDir dir;
    const QString pipe = dir.filePath("metadata");
    ::mkfifo(pipe.toLocal8Bit().constData(), 0600);
    std::atomic<bool> held{false};
    std::chrono::steady_clock::time_point heldAt;
    MetadataReader reader(pipe);
    reader.setOnCopl([&](const QByteArray& payload) {
        const auto info = NowPlayingInfo::parse(payload);
        if (info && info->artwork && info->artwork->size() == qsizetype(cover.size())) {
            heldAt = std::chrono::steady_clock::now();
            held = true;
        }
    });
    reader.setOnText([](const QString&, const QString&) {});
    reader.start();

    bridge::FifoOutput output(pipe.toStdString(), bridge::FifoOutput::WhileUnread::keep, 32u << 20, 1);
    bridge::MetadataItemStream stream;
    bridge::NowPlayingSynthesizer synthesizer;
    const auto pass = [&](std::string_view bytes) {
        for (const auto& cut : stream.feed(bytes))
            for (auto& item : synthesizer.accept(cut, 0))
                output.write(item.release());
    };
    while (output.descriptor() < 0) {  // the reader has the pipe open
        output.flush();
        output.write(std::string_view());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pass(listing);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    for (size_t at = 0; at < picture.size(); at += 65536)
        pass(std::string_view(picture).substr(at, 65536));
    const double programDone = secondsSince(start);
    while (output.hasBacklog()) {
        pollfd out{output.descriptor(), POLLOUT, 0};
        poll(&out, 1, 100);
        output.flush();
    }
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf("5 MB cover: the program is done with it after %.3f s; the application holds it %.3f s after "
                "the receiver wrote it (%.3f CPU s in both)\n",
                programDone, std::chrono::duration<double>(heldAt - start).count(), cpuSeconds() - cpuStart);
    reader.stop();
    reader.waitUntilStopped(std::chrono::seconds(2));
}

}  // namespace

int main() {
    coverRoad();
    constexpr int kSeconds = 600;
    constexpr size_t kPacketBytes = 352 * 4;
    const std::string packet(kPacketBytes, '\x5a');
    bridge::SampleWidener widener;
    size_t widened = 0;
    double start = cpuSeconds();
    for (long i = 0; i < long(kSeconds) * 44100 / 352; ++i)
        widened += widener.widen(packet).size();
    const double audio = cpuSeconds() - start;
    std::printf("widening: %.6f CPU s per second of audio (%zu bytes out)\n", audio / kSeconds, widened);

    std::ifstream file(TUNDRA_SOURCE_DIR "/tests/fixtures/airplay1-session.meta", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    const std::string session = text.str();
    constexpr int kSessions = 200;
    size_t out = 0;
    start = cpuSeconds();
    for (int i = 0; i < kSessions; ++i) {
        bridge::MetadataItemStream stream;
        bridge::NowPlayingSynthesizer synthesizer;
        for (size_t at = 0; at < session.size(); at += 4096)
            for (const auto& cut : stream.feed(std::string_view(session).substr(at, 4096)))
                for (auto& item : synthesizer.accept(cut, static_cast<int64_t>(at)))
                    out += item.release().size();
    }
    std::printf("metadata: %.6f CPU s per 21-second session with two covers (%zu bytes out)\n",
                (cpuSeconds() - start) / kSessions, out / kSessions);

    // What a sender can make the receiver write: the largest cover, and start tags without an end.
    // Both must cost time in proportion to their size.
    const std::string cover = bridge::encodeItem(
        {"ssnc", "PICT", std::string((bridge::MetadataItemStream::kMaxItemBytes - 200) / 4 * 3, '\xd8')});
    std::string tags;
    while (tags.size() < cover.size())
        tags += "<item>";
    for (const auto& [name, bytes] : {std::pair<const char*, const std::string*>{"largest cover", &cover},
                                      std::pair<const char*, const std::string*>{"start tags", &tags}}) {
        bridge::MetadataItemStream stream;
        size_t items = 0;
        start = cpuSeconds();
        for (size_t at = 0; at < bytes->size(); at += 4096)
            items += stream.feed(std::string_view(*bytes).substr(at, 4096)).size();
        std::printf("metadata: %.6f CPU s for %.1f MiB of %s in 4 KiB reads (%zu items)\n", cpuSeconds() - start,
                    double(bytes->size()) / (1 << 20), name, items);
    }
}
