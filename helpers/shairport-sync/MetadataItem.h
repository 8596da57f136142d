#pragma once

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

// Cuts the pipe's byte stream into items, each from "<item>" to the first "</item>" after it. Bytes
// between items are dropped; an unfinished item waits for more bytes. What the receiver writes comes
// from the sender, so the work stays in proportion to the bytes fed and the memory bounded: an item
// that grows past kMaxItemBytes is given up, and so is one in which a new "<item>" starts (it was cut
// off; no payload holds that text).
class MetadataItemStream {
public:
    // The application gives up longer items too: room for the largest cover a sender sends.
    static constexpr size_t kMaxItemBytes = 16u << 20;

    struct Cut {
        MetadataItem item;
        std::string text;  // the item's bytes exactly as they arrived, "<item>" to "</item>"
    };

    // Appends the bytes and returns every item they complete, in order. Text that fails to decode is
    // still returned (with an empty item) so that it can be passed on unchanged.
    std::vector<Cut> feed(std::string_view bytes);

    size_t bufferedBytes() const { return buffer_.size(); }
    int droppedItems() const { return dropped_; }  // given up so far

private:
    std::string buffer_;  // an unfinished item from its "<item>", or what may begin one
    size_t searched_ = 0;  // how far into the unfinished item the tags have been looked for
    int dropped_ = 0;
};

namespace base64 {
std::string encode(std::string_view bytes);
// Characters outside the alphabet (line breaks) are skipped; decoding stops at the padding.
std::string decode(std::string_view text);
}  // namespace base64

}  // namespace bridge
