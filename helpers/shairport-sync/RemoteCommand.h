#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bridge {

// One line of the application's remote-control pipe as a call on shairport-sync's D-Bus remote
// control (interface org.gnome.ShairportSync.RemoteControl).
struct RemoteCommand {
    std::string method;            // "Previous", "PlayPause", "Next" or "SetAirplayVolume"
    std::optional<double> volume;  // AirPlay volume in dB for "SetAirplayVolume"

    bool operator==(const RemoteCommand&) const = default;

    // "previtem", "playpause", "nextitem" or "setvolume V" (V from 0 to 1); none for any other line.
    static std::optional<RemoteCommand> fromLine(std::string_view line);

    // The inverse of the application's reading of the sender's volume (v = dB / 30 + 1): 0 to 1 becomes
    // -30 to 0 dB, and 0 becomes -144 dB, which senders take as muted.
    static double airplayVolume(double volume);
};

}  // namespace bridge
