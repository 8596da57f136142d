/*
 * Turns the application's arguments into a CommandLine. "-V" counts only when it is the sole
 * argument; anywhere else it is an unexpected argument. Otherwise each argument must be one of the
 * four accepted forms, in any order, and the config path, pipe output and remote-control pipe must
 * all be present.
 */
#include "shairport-sync/CommandLine.h"

namespace bridge {

std::optional<CommandLine> CommandLine::parse(const std::vector<std::string>& arguments, std::string& error) {
    static const std::string kRemotePrefix = "--remote-control-pipename=";
    CommandLine line;
    if (arguments.size() == 1 && arguments[0] == "-V") {
        line.version = true;
        return line;
    }
    bool pipeOutput = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "-c" && hasValue) {
            line.configPath = arguments[++i];
        } else if (argument == "-o" && hasValue && arguments[i + 1] == "pipe") {
            pipeOutput = true;
            ++i;
        } else if (argument == "-v") {
            ++line.verbosity;
        } else if (argument.starts_with(kRemotePrefix)) {
            line.remoteControlPipe = argument.substr(kRemotePrefix.size());
        } else {
            error = "unexpected argument \"" + argument + "\"";
            return std::nullopt;
        }
    }
    if (line.configPath.empty() || !pipeOutput || line.remoteControlPipe.empty()) {
        error = "expected -c CONFIG -o pipe [-v] --remote-control-pipename=PATH, or -V";
        return std::nullopt;
    }
    return line;
}

}  // namespace bridge
