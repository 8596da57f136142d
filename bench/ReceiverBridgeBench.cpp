// The receiver program's own work per second of audio: widening the receiver's 16-bit audio as it
// comes (352-frame packets), and cutting, passing on and synthesising the metadata of a captured
// three-track session with covers, and the cutting of the largest items a sender can cause. Reports
// CPU seconds per second of audio, per session and per item.
//
// Run by hand: build/bin/bench_receiver_bridge.
#include "shairport-sync/MetadataItem.h"
#include "shairport-sync/NowPlayingSynthesizer.h"
#include "shairport-sync/SampleWidener.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace {

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

int main() {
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
