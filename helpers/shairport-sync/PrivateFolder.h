#pragma once

#include <string>

namespace bridge {

// A folder only this user can enter, with the real receiver's two named pipes and its configuration;
// removed with everything in it when the object goes. It lies in XDG_RUNTIME_DIR when there is one.
class PrivateFolder {
public:
    // Throws std::system_error when the folder or a pipe cannot be made.
    PrivateFolder();
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    std::string audioPipe() const { return path_ + "/audio"; }
    std::string metadataPipe() const { return path_ + "/metadata"; }
    std::string configFile() const { return path_ + "/shairport-sync.conf"; }

private:
    void removeAll();

    std::string path_;
};

}  // namespace bridge
