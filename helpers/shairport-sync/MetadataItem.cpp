/*
 * Converts metadata items to and from the pipe's text form, where type and code travel as hex, the
 * length as decimal and the payload as base64. MetadataItemStream::feed passes raw bytes to the
 * cutter, which calls back once for each finished piece of text: anything that is not a whole item
 * only raises the dropped count, and each item is decoded into a Cut that keeps its exact text
 * beside the parsed fields. The base64 encoder writes straight into a buffer sized up front, and
 * the decoder reads through a 256-entry lookup table.
 */
#include "shairport-sync/MetadataItem.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace bridge {
namespace {

constexpr std::string_view kOpen = "<item>";
constexpr std::string_view kDataOpen = "<data encoding=\"base64\">";

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each byte's value in the alphabet, or -1: a lookup per character keeps a cover's decoding quick.
constexpr auto kDecodeTable = [] {
    // Every byte outside the alphabet, such as '=', a line break or a space, stays -1, which the
    // decoder treats as a character to skip.
    std::array<signed char, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return table;
}();

std::string toHex(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        // The high nibble comes first, so byte 0xA5 becomes "a5" and a type of four bytes becomes
        // eight hex digits.
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string fromHex(std::string_view hex) {
    std::string bytes;
    // The text is read two digits at a time; a pair that is not hex adds nothing, and a lone last
    // digit is read as a byte of its own value.
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto piece = hex.substr(i, 2);
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value, 16);
        if (ec == std::errc() && end == piece.data() + piece.size()) bytes += static_cast<char>(value);
    }
    return bytes;
}

// The text between `open` and `close` that follows `from`, or nothing.
bool between(std::string_view text, std::string_view open, std::string_view close, std::string_view& out,
             size_t& from) {
    // The search starts at `from`, so each later call only finds its tags after the previous
    // closing tag: type, code, length and data must come in that order.
    const auto start = text.find(open, from);
    if (start == std::string_view::npos) return false;
    const auto end = text.find(close, start + open.size());
    if (end == std::string_view::npos) return false;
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
    // The type, code and length tags must all be present for the text to count as an item.
    if (!text.starts_with(kOpen) || !between(text, "<type>", "</type>", type, at) ||
        !between(text, "<code>", "</code>", code, at) || !between(text, "<length>", "</length>", length, at))
        return false;
    item.type = fromHex(type);
    item.code = fromHex(code);
    // An item with no data tag, like one that carries no payload, decodes with an empty payload.
    item.payload = between(text, kDataOpen, "</data>", data, at) ? base64::decode(data) : std::string();
    return true;
}

std::vector<MetadataItemStream::Cut> MetadataItemStream::feed(std::string_view bytes) {
    std::vector<Cut> cuts;
    cutter_.feed(bytes, [&](MetadataItemCutter::Outcome outcome, std::string_view text) {
        // Text the cutter gave up on, whether cut off or too long, is only counted and never
        // returned.
        if (outcome != MetadataItemCutter::Outcome::item) {
            ++dropped_;
            return;
        }
        Cut cut;
        cut.text = std::string(text);
        // Text that fails to decode is still returned, with an empty item, so that it can be
        // passed on unchanged.
        if (!decodeItem(cut.text, cut.item)) cut.item = {};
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
    // The string is grown to its final size first, so the loop writes through a raw pointer
    // without any reallocation.
    text.resize(start + (bytes.size() + 2) / 3 * 4);
    char* out = text.data() + start;
    size_t i = 0;
    // Each pass takes three whole bytes; one or two bytes left over are handled after the loop.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    // One leftover byte gives two characters and "==", two leftover bytes give three characters
    // and "=": a single zero byte encodes as "AA==".
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
}

std::string decode(std::string_view text) {
    // Each four characters give at most three bytes; the extra three leave room for a last partial
    // group, and the string is trimmed at the end.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    char* out = bytes.data();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    uint32_t accumulator = 0;
    int count = 0;  // characters in the accumulator
    for (size_t i = 0; i < size;) {
        // Whole groups of four alphabet characters at a time; anything else one by one.
        if (count == 0) {
            for (; i + 4 <= size; i += 4) {
                const int a = kDecodeTable[in[i]], b = kDecodeTable[in[i + 1]], c = kDecodeTable[in[i + 2]],
                          d = kDecodeTable[in[i + 3]];
                // Only -1 makes the OR negative, so any skipped or padding character in the group
                // sends decoding down the one-by-one path.
                if ((a | b | c | d) < 0) break;
                const auto group = static_cast<uint32_t>(a << 18 | b << 12 | c << 6 | d);
                out[0] = static_cast<char>(group >> 16);
                out[1] = static_cast<char>(group >> 8);
                out[2] = static_cast<char>(group);
                out += 3;
            }
            if (i >= size) break;
        }
        // Padding ends decoding, and anything after it is ignored.
        if (in[i] == '=') break;
        const int value = kDecodeTable[in[i++]];
        if (value < 0) continue;
        accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            *out++ = static_cast<char>(accumulator >> 16);
            *out++ = static_cast<char>(accumulator >> 8);
            *out++ = static_cast<char>(accumulator);
            accumulator = 0;
            count = 0;
        }
    }
    // A last group of two or three characters holds one or two bytes.
    if (count >= 2) *out++ = static_cast<char>(accumulator >> (6 * count - 8));
    // Three characters hold 18 bits, and the second byte sits in bits 9 to 2, hence the shift by
    // 2; a single leftover character holds only 6 bits and yields no byte.
    if (count == 3) *out++ = static_cast<char>(accumulator >> 2);
    // The string is shrunk from its upper bound to the bytes actually written.
    bytes.resize(static_cast<size_t>(out - bytes.data()));
    return bytes;
}

}  // namespace base64
}  // namespace bridge
