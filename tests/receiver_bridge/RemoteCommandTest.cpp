/*
 * Tests that RemoteCommand::fromLine maps each exact word of the remote-control pipe to its call.
 * It rejects anything else: a trailing space or carriage return, other letter case, extra words, a
 * comma decimal, nan or a missing value. It also checks airplayVolume against the application's
 * reading, decibels / 30 + 1.
 */
#include "shairport-sync/RemoteCommand.h"

#include <gtest/gtest.h>

using bridge::RemoteCommand;

TEST(RemoteCommandTest, TurnsEachPipeLineIntoItsCall) {
    const struct {
        const char* line;
        std::optional<RemoteCommand> command;
    } cases[] = {
        {"previtem", RemoteCommand{"Previous", {}}},
        {"playpause", RemoteCommand{"PlayPause", {}}},
        {"nextitem", RemoteCommand{"Next", {}}},
        {"setvolume 1.0000", RemoteCommand{"SetAirplayVolume", 0.0}},
        {"setvolume 0.5000", RemoteCommand{"SetAirplayVolume", -15.0}},
        {"setvolume 0.0000", RemoteCommand{"SetAirplayVolume", -144.0}},
        {"setvolume 1.5", RemoteCommand{"SetAirplayVolume", 0.0}},
        {"nextitem\r", std::nullopt},
        {"nextitem ", std::nullopt},
        {"", std::nullopt},
        {"PlayPause", std::nullopt},
        {"playpause now", std::nullopt},
        {"setvolume", std::nullopt},
        {"setvolume 0,5000", std::nullopt},
        {"setvolume nan", std::nullopt},
        {"setvolume 0.5 ", std::nullopt},
    };
    // Worked values for setvolume: 0.5 gives (0.5 − 1) × 30 = −15 dB. 1.5 is held at 0 dB. 0 gives
    // −144 rather than −30.
    for (const auto& c : cases)
        EXPECT_EQ(RemoteCommand::fromLine(c.line), c.command) << c.line;
}

// For volumes above zero, decibels / 30 + 1 gives back the volume, so 0.25 maps to −22.5. Zero is
// left out because it maps to −144.
TEST(RemoteCommandTest, VolumeIsTheInverseOfTheApplicationsReading) {
    for (double volume : {0.01, 0.25, 0.5, 0.75, 1.0}) {
        const double decibels = RemoteCommand::airplayVolume(volume);
        EXPECT_NEAR(decibels / 30 + 1, volume, 1e-12);
    }
}
