/*
 * Fits a name into the 15 bytes Linux keeps for a thread name, then applies it to the calling
 * thread.
 */
#include "platform/ThreadName.h"

#include <pthread.h>

namespace platform {

namespace {
constexpr std::size_t kMaxThreadNameBytes = 15;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::string shortThreadName(std::string_view name) {
    if (name.size() <= kMaxThreadNameBytes) return std::string(name);
    if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot + 1 < name.size()) name.remove_prefix(dot + 1);
    if (name.size() <= kMaxThreadNameBytes) return std::string(name);
    // If the byte at the cut is a continuation byte, a character straddles the limit and is
    // dropped whole. For example, a two-byte character at bytes 14 and 15 leaves 14 bytes.
    std::size_t cut = kMaxThreadNameBytes;
    while (cut > 0 && isContinuationByte(name[cut])) --cut;
    return std::string(name.substr(0, cut));
}

void setCurrentThreadName(std::string_view name) { pthread_setname_np(pthread_self(), shortThreadName(name).c_str()); }

}  // namespace platform
