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
    // Copied, but its format has no lyrics tag: why, for the caller to pass on. Empty otherwise.
    std::string lyricsLeftOut;
};

// Copies `source` into `folder` (created when missing) under `name` (a plain file name), or
// "<name> (n).ext" with the first free n from 2, shortened to the file system's 255 bytes: an existing
// file is never replaced. The copy is made under a hidden temporary name, given the lyrics when there
// are any, checked to open as audio as the source did, and then takes its name in one step; on any
// failure, or when the program is told to stop, the temporary file is removed. A copy in a format
// without a lyrics tag is made without them.
CopyOutcome copyIntoCollection(const std::filesystem::path& source, const std::string& name,
                               const std::filesystem::path& folder, const std::optional<std::string>& lyrics);

// Removes the hidden temporary copies in `folder` that no running copy holds: those of a program that
// was killed before it could remove its own.
void removeStaleTemporaryCopies(const std::filesystem::path& folder);

// `name` less whole UTF-8 characters at its end until it has at most `maxBytes` bytes.
std::string fittedToBytes(const std::string& name, size_t maxBytes);

// Removes a temporary copy still in progress when SIGTERM, SIGINT or SIGHUP arrives, then ends the
// program with the signal's usual status. Call once, before copying.
void removeTemporaryCopyOnSignal();

}  // namespace bridge
