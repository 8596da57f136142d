/*
 * Checks that bridge::CommandLine::parse accepts only the application's own argument list or a
 * lone -V, and refuses every other list with a message.
 */
#include "shairport-sync/CommandLine.h"

#include <gtest/gtest.h>

using bridge::CommandLine;

TEST(CommandLineTest, AcceptsTheApplicationsCommandLine) {
    std::string error;
    const auto line = CommandLine::parse({"-c", "/w/shairport-sync.conf", "-o", "pipe", "-v",
                                          "--remote-control-pipename=/w/remote-control"},
                                         error);
    ASSERT_TRUE(line) << error;
    EXPECT_FALSE(line->version);
    EXPECT_EQ(line->configPath, "/w/shairport-sync.conf");
    EXPECT_EQ(line->remoteControlPipe, "/w/remote-control");
    // A single -v gives verbosity 1.
    EXPECT_EQ(line->verbosity, 1);

    const auto version = CommandLine::parse({"-V"}, error);
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->version);
}

TEST(CommandLineTest, RefusesAnyOtherCommandLine) {
    // Each refused list differs from the accepted one in one way: empty, alsa output, no remote
    // pipe, no -c, an extra -d, or -V with another option.
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"-c", "conf", "-o", "alsa", "--remote-control-pipename=r"},
        {"-c", "conf", "-o", "pipe"},
        {"-o", "pipe", "--remote-control-pipename=r"},
        {"-c", "conf", "-o", "pipe", "--remote-control-pipename=r", "-d"},
        {"-V", "-v"},
    };
    for (const auto& arguments : lines) {
        // A fresh error for each case, so every refusal must write its own message.
        std::string error;
        EXPECT_FALSE(CommandLine::parse(arguments, error)) << arguments.size();
        EXPECT_FALSE(error.empty());
    }
}
