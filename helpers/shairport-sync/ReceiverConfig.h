#pragma once

#include <memory>
#include <stdexcept>
#include <string>

struct config_t;

namespace bridge {

// The receiver configuration the application wrote (shairport-sync's format). It names the
// application's pipes; the real receiver gets a copy that names private ones instead.
class ReceiverConfig {
public:
    struct Error : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Reads and parses the file; throws Error when it cannot, or when it names no pipes.
    explicit ReceiverConfig(const std::string& path);
    ~ReceiverConfig();
    ReceiverConfig(const ReceiverConfig&) = delete;
    ReceiverConfig& operator=(const ReceiverConfig&) = delete;

    const std::string& audioPipe() const { return audioPipe_; }        // "pipe.name"
    const std::string& metadataPipe() const { return metadataPipe_; }  // "metadata.pipe_name"

    // Writes every setting unchanged except the two pipes, which name the given ones; throws Error
    // on failure. audioPipe() and metadataPipe() still name the application's.
    void writeWithPipes(const std::string& path, const std::string& audioPipe, const std::string& metadataPipe);

private:
    std::unique_ptr<config_t> config_;
    std::string audioPipe_;
    std::string metadataPipe_;
};

}  // namespace bridge
