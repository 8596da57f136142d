#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace bridge {

// Where copies go: the folder named by TUNDRA_MUSIC_COLLECTION_DIR, else "Tundra Music Export" in the
// user's music folder.
struct CollectionFolder {
    std::filesystem::path path;

    static CollectionFolder fromEnvironment();

    // The user's music folder as the desktop names it: XDG_MUSIC_DIR of user-dirs.dirs, else the
    // XDG_MUSIC_DIR variable, else ~/Music. An entry naming the home folder itself means "none", and
    // then the home folder stands in (as the application does).
    static std::filesystem::path musicFolder();

    // Why the folder may not take copies, or none: the application's library folder and its staging
    // folder (and what lies inside them) are never written by this program.
    std::optional<std::string> refusal() const;
};

}  // namespace bridge
