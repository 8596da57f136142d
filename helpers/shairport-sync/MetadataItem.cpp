#include "shairport-sync/MetadataItem.h"

#include <array>
#include <charconv>

namespace bridge {
namespace {

constexpr std::string_view kOpen = "<item>";
constexpr std::string_view kDataOpen = "<data encoding=\"base64\">";

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each byte's value in the alphabet, or -1: a lookup per character keeps a cover's decoding quick.
constexpr auto kDecodeTable = [] {
    std::array<signed char, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return table;
}();

std::string toHex(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto piece = hex.substr(i, 2);
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value, 16);
        if (ec == std::errc() && end == piece.data() + piece.size())
            bytes += static_cast<char>(value);
    }
    return bytes;
}

// The text between `open` and `close` that follows `from`, or nothing.
bool between(std::string_view text, std::string_view open, std::string_view close, std::string_view& out,
             size_t& from) {
    const auto start = text.find(open, from);
    if (start == std::string_view::npos)
        return false;
    const auto end = text.find(close, start + open.size());
    if (end == std::string_view::npos)
        return false;
    out = text.substr(start + open.size(), end - start - open.size());
    from = end + close.size();
    return true;
}

}  // namespace

std::string encodeItem(const MetadataItem& item) {
    std::string text;
    // Built in place: a cover's text is megabytes, and every intermediate copy of it would cost.
    text.reserve(128 + (item.payload.size() + 2) / 3 * 4);
    text.append("<item><type>").append(toHex(item.type)).append("</type><code>").append(toHex(item.code));
    text.append("</code><length>").append(std::to_string(item.payload.size())).append("</length>");
    if (!item.payload.empty()) {
        text.append("\n").append(kDataOpen).append("\n");
        base64::encodeInto(item.payload, text);
        text.append("</data>");
    }
    text.append("</item>\n");
    return text;
}

bool decodeItem(std::string_view text, MetadataItem& item) {
    size_t at = 0;
    std::string_view type, code, length, data;
    if (!text.starts_with(kOpen) || !between(text, "<type>", "</type>", type, at) ||
        !between(text, "<code>", "</code>", code, at) || !between(text, "<length>", "</length>", length, at))
        return false;
    item.type = fromHex(type);
    item.code = fromHex(code);
    item.payload = between(text, kDataOpen, "</data>", data, at) ? base64::decode(data) : std::string();
    return true;
}

std::vector<MetadataItemStream::Cut> MetadataItemStream::feed(std::string_view bytes) {
    std::vector<Cut> cuts;
    cutter_.feed(bytes, [&](MetadataItemCutter::Outcome outcome, std::string_view text) {
        if (outcome != MetadataItemCutter::Outcome::item) {
            ++dropped_;
            return;
        }
        Cut cut;
        cut.text = std::string(text);
        if (!decodeItem(cut.text, cut.item))
            cut.item = {};
        cuts.push_back(std::move(cut));
    });
    return cuts;
}

namespace base64 {

std::string encode(std::string_view bytes) {
    std::string text;
    encodeInto(bytes, text);
    return text;
}

void encodeInto(std::string_view bytes, std::string& text) {
    const size_t start = text.size();
    text.resize(start + (bytes.size() + 2) / 3 * 4);
    char* out = text.data() + start;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
}

std::string decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    unsigned accumulator = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        const int value = kDecodeTable[static_cast<unsigned char>(c)];
        if (value < 0)
            continue;
        accumulator = (accumulator << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((accumulator >> bits) & 0xff);
        }
    }
    return bytes;
}

}  // namespace base64
}  // namespace bridge
