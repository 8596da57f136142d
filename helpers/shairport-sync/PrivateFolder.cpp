/*
 * Makes a folder that only this user can enter, holding the real receiver's audio and metadata
 * named pipes, and deletes the pipes, the configuration file and the folder when the object is
 * destroyed.
 */
#include "shairport-sync/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace bridge {
namespace {

// Uses the first of XDG_RUNTIME_DIR and TMPDIR that is set, not empty, an existing directory and
// writable by us, and falls back to /tmp otherwise.
std::string baseFolder() {
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        struct stat info {};
        if (value && *value && stat(value, &info) == 0 && S_ISDIR(info.st_mode) && access(value, W_OK) == 0)
            return value;
    }
    return "/tmp";
}

}  // namespace

PrivateFolder::PrivateFolder() {
    std::string pattern = baseFolder() + "/tundra-receiver.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp replaces the six X's in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    if (!mkdtemp(name.data()))  // mode 0700
        throw std::system_error(errno, std::generic_category(), "cannot create a folder in " + baseFolder());
    path_ = name.data();
    for (const auto& pipe : {audioPipe(), metadataPipe()}) {
        if (mkfifo(pipe.c_str(), 0600) != 0) {
            // errno is kept before removeAll, whose calls may change it, and the folder is cleared
            // here because a throwing constructor gets no destructor call.
            const int error = errno;
            removeAll();
            throw std::system_error(error, std::generic_category(), "cannot create " + pipe);
        }
    }
}

PrivateFolder::~PrivateFolder() { removeAll(); }

void PrivateFolder::removeAll() {
    // Failures are ignored, so a file that was never made, such as a configuration not yet
    // written, is skipped; rmdir works only once the unlinks have emptied the folder.
    for (const auto& file : {audioPipe(), metadataPipe(), configFile()}) unlink(file.c_str());
    rmdir(path_.c_str());
}

}  // namespace bridge
