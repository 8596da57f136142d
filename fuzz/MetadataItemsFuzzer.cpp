// Feeds arbitrary bytes to the metadata stream's item cutting and decoding, as a sender could.
#include "receiver/MetadataItem.h"
#include "receiver/MetadataItemParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the chunk size, so items are split at every place over the runs.
    const qsizetype chunk = 1 + data[0] * 16;
    const QByteArrayView stream(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));

    MetadataItemParser parser;
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        const auto cut = parser.feed(stream.sliced(at, std::min(chunk, stream.size() - at)));
        for (const QByteArray& bytes : cut.items) {
            const auto item = MetadataItem::fromText(QString::fromUtf8(bytes));
            if (!item) continue;
            (void)item->logLine();
            (void)item->text();
        }
    }
    return 0;
}
