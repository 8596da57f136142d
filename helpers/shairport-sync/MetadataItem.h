#pragma once

#include "receiver/metadata/MetadataItemCutter.h"

#include <string>
#include <string_view>
#include <vector>

namespace bridge {

// One item of a receiver's metadata pipe: a four-character type ("ssnc", "core") and code ("minm",
// "prgr", ...) and its payload bytes.
struct MetadataItem {
    std::string type;
    std::string code;
    std::string payload;

    bool operator==(const MetadataItem&) const = default;
};

// The pipe's text form, as shairport-sync writes it:
// "<item><type>HEX</type><code>HEX</code><length>N</length>", then for a payload
// "\n<data encoding=\"base64\">\nBASE64</data>", then "</item>\n".
std::string encodeItem(const MetadataItem& item);

// Reads the fields of one item's text ("<item>...</item>"); false when it is not an item.
bool decodeItem(std::string_view text, MetadataItem& item);

// The pipe's byte stream as items, cut by the application's MetadataItemCutter and decoded.
class MetadataItemStream {
public:
    static constexpr size_t kMaxItemBytes = MetadataItemCutter::kMaxItemBytes;

    struct Cut {
        MetadataItem item;
        std::string text;  // the item's bytes exactly as they arrived, "<item>" to "</item>"
    };

    // Appends the bytes and returns every item they complete, in order. Text that fails to decode is
    // still returned (with an empty item) so that it can be passed on unchanged.
    std::vector<Cut> feed(std::string_view bytes);

    size_t bufferedBytes() const { return cutter_.bufferedBytes(); }
    bool itemBegun() const { return cutter_.itemBegun(); }
    int droppedItems() const { return dropped_; }  // given up so far, cut off or too long

private:
    MetadataItemCutter cutter_;
    int dropped_ = 0;
};

namespace base64 {
std::string encode(std::string_view bytes);
// Appends the encoding of `bytes` to `text`.
void encodeInto(std::string_view bytes, std::string& text);
// Characters outside the alphabet (line breaks) are skipped; decoding stops at the padding.
std::string decode(std::string_view text);
}  // namespace base64

}  // namespace bridge
