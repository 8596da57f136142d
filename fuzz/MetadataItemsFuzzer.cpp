// Feeds arbitrary bytes to the metadata stream's item cutting and decoding, as a sender could.
#include "receiver/metadata/MetadataItemCutter.h"
#include "receiver/metadata/MetadataPipeItem.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the chunk size, so items are split at every place over the runs.
    const qsizetype chunk = 1 + data[0] * 16;
    const QByteArrayView stream(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));

    MetadataItemCutter cutter;
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        const QByteArrayView piece = stream.sliced(at, std::min(chunk, stream.size() - at));
        cutter.feed(std::string_view(piece.data(), std::size_t(piece.size())),
                    [](MetadataItemCutter::Outcome outcome, std::string_view text) {
                        if (outcome != MetadataItemCutter::Outcome::item) return;
                        const auto item = MetadataPipeItem::fromText(QString::fromUtf8(text.data(), qsizetype(text.size())));
                        if (!item) return;
                        (void)item->logLine();
                        (void)item->text();
                    });
    }
    return 0;
}
