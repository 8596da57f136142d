/*
 * Reads a shairport-sync configuration with libconfig and keeps the parsed tree so that it can be
 * written back with only the audio and metadata pipe names changed. The constructor insists on
 * both pipe settings and remembers the names as read. Because the tree is destroyed on every
 * failure and in the destructor, writeWithPipes always works on a tree that was read successfully.
 */
#include "shairport-sync/ReceiverConfig.h"

#include <libconfig.h>

namespace bridge {
namespace {

std::string lookupText(const config_t* config, const char* path) {
    const char* value = nullptr;
    // Gives an empty string when the path is missing or is not a string, and the constructor
    // treats an empty result as missing.
    return config_lookup_string(config, path, &value) == CONFIG_TRUE && value ? value : "";
}

// Creates the group if it is absent. A setting of another type, such as an integer, is removed and
// then added again as a string, because a setting's type cannot be changed in place. Throws if any
// step fails.
void setText(config_t* config, const char* group, const char* name, const std::string& value) {
    config_setting_t* root = config_root_setting(config);
    config_setting_t* section = config_setting_get_member(root, group);
    if (!section) section = config_setting_add(root, group, CONFIG_TYPE_GROUP);
    config_setting_t* setting = section ? config_setting_get_member(section, name) : nullptr;
    if (setting && config_setting_type(setting) != CONFIG_TYPE_STRING) {
        config_setting_remove(section, name);
        setting = nullptr;
    }
    if (!setting && section) setting = config_setting_add(section, name, CONFIG_TYPE_STRING);
    if (!setting || config_setting_set_string(setting, value.c_str()) != CONFIG_TRUE)
        throw ReceiverConfig::Error(std::string("cannot set ") + group + "." + name);
}

}  // namespace

ReceiverConfig::ReceiverConfig(const std::string& path) : config_(std::make_unique<config_t>()) {
    config_init(config_.get());
    if (config_read_file(config_.get(), path.c_str()) != CONFIG_TRUE) {
        const char* text = config_error_text(config_.get());
        // A file that cannot be read is reported by path alone, while a parse error gets
        // "path:line: text".
        const std::string reason = config_error_type(config_.get()) == CONFIG_ERR_FILE_IO
                                       ? "cannot read " + path
                                       : path + ":" + std::to_string(config_error_line(config_.get())) + ": " +
                                             (text ? text : "syntax error");
        // A throwing constructor gets no destructor call, so the tree is destroyed here and the
        // pointer is reset, leaving only memory to free.
        config_destroy(config_.get());
        config_.reset();
        throw Error(reason);
    }
    audioPipe_ = lookupText(config_.get(), "pipe.name");
    metadataPipe_ = lookupText(config_.get(), "metadata.pipe_name");
    if (audioPipe_.empty() || metadataPipe_.empty()) {
        config_destroy(config_.get());
        config_.reset();
        // When both pipe names are missing, only the audio pipe is named in the error.
        throw Error(path + (audioPipe_.empty() ? " names no audio pipe (pipe.name)"
                                               : " names no metadata pipe (metadata.pipe_name)"));
    }
}

ReceiverConfig::~ReceiverConfig() {
    if (config_) config_destroy(config_.get());
}

void ReceiverConfig::writeWithPipes(const std::string& path, const std::string& audioPipe,
                                    const std::string& metadataPipe) {
    setText(config_.get(), "pipe", "name", audioPipe);
    setText(config_.get(), "metadata", "pipe_name", metadataPipe);
    if (config_write_file(config_.get(), path.c_str()) != CONFIG_TRUE) throw Error("cannot write " + path);
}

}  // namespace bridge
