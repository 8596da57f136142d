// Feeds arbitrary bytes as shairport-sync's metadata stream to our receiver program's item cutting and
// now-playing synthesis. Property: every now-playing list it makes is read by the application's reader.
#include "PropertyCheck.h"
#include "receiver/metadata/NowPlayingInfo.h"
#include "shairport-sync/MetadataItem.h"
#include "shairport-sync/NowPlayingSynthesizer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the chunk size, so items are split at every place over the runs.
    const size_t chunk = 1 + data[0] * 16;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    bridge::MetadataItemStream items;
    bridge::NowPlayingSynthesizer synthesizer;
    int64_t position = 0;
    // The sender's own items pass through as they came, some later than they came (a listing's items
    // wait for its end): what was seen before is not something the program made.
    std::set<std::string> arrived;
    for (size_t at = 0; at < stream.size(); at += chunk) {
        for (const auto& cut : items.feed(stream.substr(at, chunk))) {
            position += 352;
            arrived.insert(cut.text + "\n");
            for (auto& outgoing : synthesizer.accept(cut, position)) {
                const std::string text = outgoing.release();
                if (arrived.count(text)) continue;
                bridge::MetadataItem item;
                check(bridge::decodeItem(text, item), "what the program makes is an item");
                if (item.code != "copl") continue;
                bool unreadable = true;
                const auto info = NowPlayingInfo::read(QByteArrayView(item.payload.data(), qsizetype(item.payload.size())), unreadable);
                check(!unreadable, "a now-playing list is a property list the application reads");
                check(info.has_value() && info->id && !info->id->isEmpty(), "a now-playing list names its track");
            }
        }
    }
    return 0;
}
