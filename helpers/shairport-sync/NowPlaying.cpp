/*
 * Turns a NowPlaying into the binary property list of an "updateMRNowPlayingInfo" command using
 * libplist. Texts are added only when non-empty, and each optional field only when it holds a
 * value.
 */
#include "shairport-sync/NowPlaying.h"

#include "shairport-sync/Utf8Text.h"

#include <plist/plist.h>

#include <memory>

namespace bridge {

std::string NowPlaying::toPropertyList() const {
    // Once inserted, the params dictionary belongs to the root, so this single owner frees the
    // whole tree on every return.
    const std::unique_ptr<void, decltype(&plist_free)> root(plist_new_dict(), &plist_free);
    plist_t params = plist_new_dict();
    const auto setText = [&](const char* key, const std::string& value) {
        // An empty text leaves its key out of the list altogether.
        if (!value.empty()) plist_dict_set_item(params, key, plist_new_string(validUtf8(value).c_str()));
    };
    setText("kMRMediaRemoteNowPlayingInfoContentItemIdentifier", id);
    setText("kMRMediaRemoteNowPlayingInfoTitle", title);
    setText("kMRMediaRemoteNowPlayingInfoArtist", artist);
    setText("kMRMediaRemoteNowPlayingInfoAlbum", album);
    if (duration) plist_dict_set_item(params, "kMRMediaRemoteNowPlayingInfoDuration", plist_new_real(*duration));
    if (elapsed) plist_dict_set_item(params, "kMRMediaRemoteNowPlayingInfoElapsedTime", plist_new_real(*elapsed));
    if (trackFrame) plist_dict_set_item(params, "tundraTrackFrame", plist_new_uint(static_cast<uint64_t>(*trackFrame)));
    if (positionFrame)
        plist_dict_set_item(params, "tundraPositionFrame", plist_new_uint(static_cast<uint64_t>(*positionFrame)));
    if (artwork)
        plist_dict_set_item(params, "kMRMediaRemoteNowPlayingInfoArtworkData",
                            plist_new_data(artwork->data(), artwork->size()));
    plist_dict_set_item(root.get(), "type", plist_new_string("updateMRNowPlayingInfo"));
    plist_dict_set_item(root.get(), "params", params);

    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    // The bytes are copied before libplist frees its buffer; when serialization yields no buffer,
    // the result is an empty string.
    std::string list(bytes ? bytes : "", bytes ? length : 0);
    plist_to_bin_free(bytes);
    return list;
}

}  // namespace bridge
