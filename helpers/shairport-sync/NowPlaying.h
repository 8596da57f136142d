#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bridge {

// What the sender plays now, as the application reads it from a "copl" item.
struct NowPlaying {
    std::string id;  // stands for the track; empty when unknown
    std::string title;
    std::string artist;
    std::string album;
    std::optional<double> duration;      // seconds
    std::optional<double> elapsed;       // seconds, the position at the moment it was reported
    std::optional<std::string> artwork;  // picture bytes as the sender sent them
    // Frames of the application's audio pipe: where the track begins, and the frame `elapsed` tells of.
    // Known only where the pipe is tied to the sender's clock (see RtpTie).
    std::optional<int64_t> trackFrame;
    std::optional<int64_t> positionFrame;

    bool operator==(const NowPlaying&) const = default;

    // A binary property list of the sender's "updateMRNowPlayingInfo" command: "type" and, under
    // "params", the kMRMediaRemoteNowPlayingInfo keys of the fields that are known. Texts go in as
    // valid UTF-8 (see validUtf8), whatever bytes the sender sent. The frames go in as the integers
    // "tundraTrackFrame" and "tundraPositionFrame" under "params".
    std::string toPropertyList() const;
};

}  // namespace bridge
