#include "shairport-sync/Utf8Text.h"

namespace bridge {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the valid sequence at `at`, or 0 with `invalid` set to the bytes to replace.
size_t sequenceLength(std::string_view bytes, size_t at, size_t& invalid) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        invalid = 1;
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const bool fits = at + k < bytes.size() &&
                          (k == 1 ? byte(at + k) >= low && byte(at + k) <= high : (byte(at + k) & 0xC0) == 0x80);
        if (!fits) {
            invalid = k;
            return 0;
        }
    }
    return length;
}

}  // namespace

std::string validUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        if (bytes[at] == '\0') {  // a property-list string would end there
            out.append(kReplacement);
            ++at;
            continue;
        }
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            out += bytes[at++];
            continue;
        }
        size_t invalid = 0;
        if (const size_t length = sequenceLength(bytes, at, invalid)) {
            out.append(bytes.substr(at, length));
            at += length;
        } else {
            out.append(kReplacement);
            at += invalid;
        }
    }
    return out;
}

}  // namespace bridge
