#include "NowPlayingListSupport.h"

#include <plist/plist.h>

#include <memory>

namespace {

plist_t deepGet(plist_t node, const char* key) {
    if (plist_get_node_type(node) == PLIST_DICT) {
        if (plist_t value = plist_dict_get_item(node, key))
            return value;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        plist_t found = nullptr;
        for (;;) {
            char* name = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &name, &value);
            free(name);
            if (!value || (found = deepGet(value, key)))
                break;
        }
        free(it);
        return found;
    }
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            if (plist_t found = deepGet(plist_array_get_item(node, i), key))
                return found;
    }
    return nullptr;
}

std::string text(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return {};
    char* value = nullptr;
    plist_get_string_val(node, &value);
    std::string result = value ? value : "";
    free(value);
    return result;
}

std::optional<double> number(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_REAL)
        return std::nullopt;
    double value = 0;
    plist_get_real_val(node, &value);
    return value;
}

}  // namespace

std::optional<bridge::NowPlaying> readNowPlayingList(const std::string& payload) {
    plist_t root = nullptr;
    plist_from_memory(payload.data(), static_cast<uint32_t>(payload.size()), &root);
    if (!root)
        return std::nullopt;
    const std::unique_ptr<void, decltype(&plist_free)> owner(root, &plist_free);
    if (text(deepGet(root, "type")) != "updateMRNowPlayingInfo")
        return std::nullopt;
    bridge::NowPlaying info;
    info.id = text(deepGet(root, "kMRMediaRemoteNowPlayingInfoContentItemIdentifier"));
    info.title = text(deepGet(root, "kMRMediaRemoteNowPlayingInfoTitle"));
    info.artist = text(deepGet(root, "kMRMediaRemoteNowPlayingInfoArtist"));
    info.album = text(deepGet(root, "kMRMediaRemoteNowPlayingInfoAlbum"));
    info.duration = number(deepGet(root, "kMRMediaRemoteNowPlayingInfoDuration"));
    info.elapsed = number(deepGet(root, "kMRMediaRemoteNowPlayingInfoElapsedTime"));
    if (plist_t data = deepGet(root, "kMRMediaRemoteNowPlayingInfoArtworkData");
        data && plist_get_node_type(data) == PLIST_DATA) {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(data, &bytes, &length);
        info.artwork = std::string(bytes, length);
        free(bytes);
    }
    return info;
}

bridge::MetadataItemStream::Cut itemCut(const std::string& type, const std::string& code,
                                        const std::string& payload) {
    bridge::MetadataItem item{type, code, payload};
    std::string text = bridge::encodeItem(item);
    text.pop_back();
    return {item, text};
}

namespace bridge {
void PrintTo(const NowPlaying& info, std::ostream* out) {
    *out << "{id=" << info.id << " title=" << info.title << " artist=" << info.artist << " album=" << info.album
         << " duration=" << (info.duration ? std::to_string(*info.duration) : "none")
         << " elapsed=" << (info.elapsed ? std::to_string(*info.elapsed) : "none")
         << " artwork=" << (info.artwork ? std::to_string(info.artwork->size()) + " bytes" : "none") << "}";
}
}  // namespace bridge
