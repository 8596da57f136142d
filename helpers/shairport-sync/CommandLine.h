#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bridge {

// The command line the application gives its receiver:
//   -c CONFIG -o pipe -v --remote-control-pipename=PATH
// or "-V" alone for the version.
struct CommandLine {
    bool version = false;
    std::string configPath;
    std::string remoteControlPipe;
    int verbosity = 0;  // how many "-v"

    // The arguments after the program's name; none, with `error` set, for any other command line.
    static std::optional<CommandLine> parse(const std::vector<std::string>& arguments, std::string& error);
};

}  // namespace bridge
