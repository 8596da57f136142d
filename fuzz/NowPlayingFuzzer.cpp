// Feeds arbitrary bytes to the now-playing list reading, as a sender's "copl" payload could carry.
#include "receiver/metadata/NowPlayingInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool unreadable = false;
    const auto info =
        NowPlayingInfo::read(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), unreadable);
    if (info) {
        TrackInfo track;
        info->merge(track);
        (void)track.displayName();
    }
    return 0;
}
