/*
 * Maps one line of the remote-control pipe onto a D-Bus method name and, for a volume line, turns
 * the 0 to 1 level into AirPlay decibels.
 */
#include "shairport-sync/RemoteCommand.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace bridge {

std::optional<RemoteCommand> RemoteCommand::fromLine(std::string_view line) {
    if (line == "previtem") return RemoteCommand{"Previous", std::nullopt};
    if (line == "playpause") return RemoteCommand{"PlayPause", std::nullopt};
    if (line == "nextitem") return RemoteCommand{"Next", std::nullopt};
    constexpr std::string_view kVolume = "setvolume ";
    if (!line.starts_with(kVolume)) return std::nullopt;
    const auto number = line.substr(kVolume.size());
    double volume = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), volume);
    // The number must fill the rest of the line and be finite, so "setvolume 0.5x" or "setvolume
    // nan" yields none.
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(volume)) return std::nullopt;
    return RemoteCommand{"SetAirplayVolume", airplayVolume(volume)};
}

double RemoteCommand::airplayVolume(double volume) {
    volume = std::clamp(volume, 0.0, 1.0);
    // For example, 0.5 gives 30 × (0.5 − 1) = −15 dB, and 1.7 is clamped to 1 and gives 0 dB.
    return volume == 0.0 ? -144.0 : 30.0 * (volume - 1.0);
}

}  // namespace bridge
