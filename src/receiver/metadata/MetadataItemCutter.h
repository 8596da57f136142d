#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

// Cuts the metadata pipe's byte stream into items, each from "<item>" up to and including the first
// "</item>" after it. Bytes between items are dropped; an unfinished item waits for more bytes, so
// chunks may end anywhere.
//
// The stream comes from the sender, so the work stays in proportion to the bytes fed and the memory
// bounded: an item that grows past kMaxItemBytes without its end is given up (overlong), and so is an
// item in which a new "<item>" starts (cut off: hexadecimal and base64 never hold that text); the new
// item is kept. Plain C++ without Qt, so the receiver program cuts by the same rule as the application.
class MetadataItemCutter {
public:
    // Room for the largest cover a sender sends, base64-encoded.
    static constexpr std::size_t kMaxItemBytes = 16u << 20;

    enum class Outcome {
        item,      // a whole item, "<item>" to "</item>"
        cutOff,    // an item given up where the next one starts: its bytes up to there
        overlong,  // an item given up for its size: its bytes so far
    };

    // Appends `bytes` and calls take(Outcome, std::string_view) for what they complete, in stream
    // order. The text is valid only during the call.
    template <typename Take>
    void feed(std::string_view bytes, Take&& take);

    std::size_t bufferedBytes() const { return buffer_.size(); }
    // An item has begun and not ended yet (bytes that may begin one do not count).
    bool itemBegun() const { return std::string_view(buffer_).starts_with(kOpen); }

private:
    static constexpr std::string_view kOpen = "<item>";
    static constexpr std::string_view kClose = "</item>";

    // Where the first "<item>" or "</item>" at or after `from` begins.
    static std::size_t nextTag(std::string_view text, std::size_t from) {
        for (auto at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1)) {
            const auto rest = text.substr(at);
            if (rest.starts_with(kOpen) || rest.starts_with(kClose)) return at;
        }
        return std::string_view::npos;
    }

    // Room for the unfinished item at the start of the buffer once its head tells its payload's
    // length, so that a cover of megabytes is not moved each time the buffer outgrows itself. The
    // length comes from the sender: never more room than an item may take.
    void reserveForItem() {
        static constexpr std::string_view kLength = "<length>";
        static constexpr std::size_t kHeadBytes = 128;  // type, code and length tags
        const std::string_view head = std::string_view(buffer_).substr(0, kHeadBytes);
        const auto at = head.find(kLength);
        if (at == std::string_view::npos) return;
        std::size_t payload = 0, digits = 0;
        for (auto i = at + kLength.size(); i < head.size() && head[i] >= '0' && head[i] <= '9' && digits < 9;
             ++i, ++digits)
            payload = payload * 10 + std::size_t(head[i] - '0');
        if (digits == 0 || at + kLength.size() + digits >= head.size()) return;  // the length is not all here
        reserved_ = true;
        buffer_.reserve(std::min(kMaxItemBytes, (payload + 2) / 3 * 4 + kHeadBytes * 2));
    }

    std::string buffer_;        // an unfinished item from its "<item>", or what may begin one
    std::size_t searched_ = 0;  // how far into the unfinished item the tags have been looked for
    bool reserved_ = false;     // room was made for the unfinished item
};

template <typename Take>
void MetadataItemCutter::feed(std::string_view bytes, Take&& take) {
    buffer_.append(bytes);
    const std::string_view buffer(buffer_);
    std::size_t start = 0;  // the bytes before it are done with
    for (;;) {
        if (!buffer.substr(start).starts_with(kOpen)) {
            const auto open = buffer.find(kOpen, start);
            searched_ = 0;
            reserved_ = false;
            if (open == std::string_view::npos) {
                // Only the beginning of a start tag can matter later.
                start = std::max(start, buffer.size() - std::min(buffer.size(), kOpen.size() - 1));
                break;
            }
            start = open;
        }
        // A tag split between two feeds is found again: the search resumes a tag's length back.
        const auto tag = nextTag(buffer, start + std::max(searched_, kOpen.size()));
        if (tag != std::string_view::npos && buffer.substr(tag).starts_with(kOpen)) {
            take(Outcome::cutOff, buffer.substr(start, tag - start));
            start = tag;
            searched_ = 0;
            reserved_ = false;
            continue;
        }
        if (tag == std::string_view::npos) {
            if (buffer.size() - start > kMaxItemBytes) {
                take(Outcome::overlong, buffer.substr(start));
                // The rest of it is no item: it goes as it comes, until the next start tag.
                start = buffer.size() - (kOpen.size() - 1);
                searched_ = 0;
                reserved_ = false;
            } else {
                searched_ = std::max(kOpen.size(), buffer.size() - start - (kClose.size() - 1));
            }
            break;
        }
        const auto end = tag + kClose.size();
        take(Outcome::item, buffer.substr(start, end - start));
        start = end;
        searched_ = 0;
        reserved_ = false;
    }
    buffer_.erase(0, start);
    if (!reserved_ && itemBegun()) reserveForItem();
}
