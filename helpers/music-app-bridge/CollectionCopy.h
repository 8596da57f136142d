#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace bridge {

// The outcome of one copy into the collection folder.
struct CopyOutcome {
    enum class Status { copied, notPermitted, failed };
    Status status = Status::failed;
    std::filesystem::path path;  // the copy, as built from the folder and the name (links not resolved)
    std::string message;         // why it failed
};

// Copies `source` into `folder` (created when missing) under the source's file name, or "<name> (n).ext"
// with the first free n from 2: an existing file is never replaced. The copy is made under a hidden
// temporary name, given the lyrics when there are any, and then takes its name in one step; on any
// failure, or when the program is told to stop, the temporary file is removed.
CopyOutcome copyIntoCollection(const std::filesystem::path& source, const std::filesystem::path& folder,
                               const std::optional<std::string>& lyrics);

// Removes a temporary copy still in progress when SIGTERM, SIGINT or SIGHUP arrives, then ends the
// program with the signal's usual status. Call once, before copying.
void removeTemporaryCopyOnSignal();

}  // namespace bridge
