/*
 * Helpers for metadata tests. readNowPlayingList parses a now-playing payload with the
 * application's NowPlayingInfo and copies the fields into bridge::NowPlaying. itemCut builds an
 * item together with the text the pipe carries for it. PrintTo lets gtest print NowPlaying values
 * in failure messages.
 */
#include "NowPlayingListSupport.h"

#include "receiver/metadata/NowPlayingInfo.h"

// Returns nullopt when the application's parser rejects the payload. A missing id becomes an empty
// string, and artwork is copied only when present.
std::optional<bridge::NowPlaying> readNowPlayingList(const std::string& payload) {
    const auto parsed = NowPlayingInfo::parse(QByteArrayView(payload.data(), static_cast<qsizetype>(payload.size())));
    if (!parsed)
        return std::nullopt;
    bridge::NowPlaying info;
    info.id = parsed->id.value_or(QString()).toStdString();
    info.title = parsed->title.toStdString();
    info.artist = parsed->artist.toStdString();
    info.album = parsed->album.toStdString();
    info.duration = parsed->duration;
    info.elapsed = parsed->elapsed;
    if (parsed->artwork)
        info.artwork = parsed->artwork->toStdString();
    return info;
}

bridge::MetadataItemStream::Cut itemCut(const std::string& type, const std::string& code,
                                        const std::string& payload) {
    bridge::MetadataItem item{type, code, payload};
    std::string text = bridge::encodeItem(item);
    // encodeItem's text ends in a line break, which the pipe's cut text lacks, so the last
    // character is dropped.
    text.pop_back();
    return {item, text};
}

namespace bridge {
// Absent optional fields print as "none", and artwork prints as its byte count to keep messages
// short.
void PrintTo(const NowPlaying& info, std::ostream* out) {
    *out << "{id=" << info.id << " title=" << info.title << " artist=" << info.artist << " album=" << info.album
         << " duration=" << (info.duration ? std::to_string(*info.duration) : "none")
         << " elapsed=" << (info.elapsed ? std::to_string(*info.elapsed) : "none")
         << " artwork=" << (info.artwork ? std::to_string(info.artwork->size()) + " bytes" : "none") << "}";
}
}  // namespace bridge
