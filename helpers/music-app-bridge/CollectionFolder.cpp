/*
 * Decides where copies go and whether that folder may take them. musicFolder takes home from HOME
 * or the password entry, then tries XDG_MUSIC_DIR in user-dirs.dirs, then the environment
 * variable, then ~/Music. fromEnvironment adds the export subfolder unless
 * TUNDRA_MUSIC_COLLECTION_DIR names a folder outright. refusal rejects relative paths and any path
 * that resolves to, or under, the two reserved folders of the music folder.
 */
#include "music-app-bridge/CollectionFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace bridge {
namespace fs = std::filesystem;
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

fs::path homeFolder() {
    std::string home = environment("HOME");
    // When neither HOME nor the password entry gives a folder, home stays an empty path.
    if (home.empty())
        if (const passwd* entry = ::getpwuid(::getuid())) home = entry->pw_dir;
    return home;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The value of XDG_MUSIC_DIR in user-dirs.dirs ("$HOME/..." or an absolute path), or none.
std::optional<fs::path> userDirsEntry(const fs::path& home) {
    std::string configHome = environment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of home/.config.
    if (configHome.empty() || configHome.front() != '/') configHome = (home / ".config").string();
    std::ifstream file(fs::path(configHome) / "user-dirs.dirs");
    std::string line;
    std::optional<fs::path> found;
    // A missing file yields no lines. When several lines match, the last usable one wins.
    while (std::getline(file, line)) {
        line = trim(line);
        const std::string key = "XDG_MUSIC_DIR=";
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With home /h, the value "$HOME/Musik" becomes /h/Musik. A value that is still not
        // absolute after this is skipped.
        if (value.compare(0, 5, "$HOME") == 0) value = home.string() + value.substr(5);
        if (!value.empty() && value.front() == '/') found = fs::path(value);
    }
    return found;
}

std::string withoutTrailingSlash(std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Compared with links resolved, so another spelling of the same folder is caught too.
bool sameOrInside(const fs::path& folder, const fs::path& base) {
    std::error_code ec;
    const std::string a = withoutTrailingSlash(fs::weakly_canonical(folder, ec).string());
    // A path that cannot be resolved counts as not inside, so it is not refused on this ground.
    if (ec) return false;
    const std::string b = withoutTrailingSlash(fs::weakly_canonical(base, ec).string());
    if (ec) return false;
    // Requiring '/' after the prefix keeps /m/tundra-music-export from counting as inside
    // /m/tundra-music.
    return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '/');
}

}  // namespace

fs::path CollectionFolder::musicFolder() {
    const fs::path home = homeFolder();
    fs::path music;
    if (auto entry = userDirsEntry(home))
        music = *entry;
    else if (const std::string variable = environment("XDG_MUSIC_DIR"); !variable.empty() && variable.front() == '/')
        music = variable;
    else
        music = home / "Music";
    // Both spellings, "/h" and "/h/", are compared because lexically_normal keeps a trailing
    // slash.
    if (music.lexically_normal() == home.lexically_normal() ||
        music.lexically_normal() == (home / "").lexically_normal())
        return home;
    return music;
}

CollectionFolder CollectionFolder::fromEnvironment() {
    const std::string configured = environment("TUNDRA_MUSIC_COLLECTION_DIR");
    if (!configured.empty()) return {fs::path(configured)};
    return {musicFolder() / "Tundra Music Export"};
}

std::optional<std::string> CollectionFolder::refusal() const {
    if (path.empty() || !path.is_absolute())
        return "the music collection folder must be an absolute path: " + path.string();
    const fs::path music = musicFolder();
    for (const char* name : {"tundra-music", "tundra-music-export"}) {
        const fs::path reserved = music / name;
        if (sameOrInside(path, reserved))
            return "the music collection folder " + path.string() + " lies in the application's own folder " +
                   reserved.string();
    }
    return std::nullopt;
}

}  // namespace bridge
