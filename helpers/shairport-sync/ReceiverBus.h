#pragma once

#include "shairport-sync/RemoteCommand.h"

#include <string>
#include <sys/types.h>

struct sd_bus;

namespace bridge {

// shairport-sync's remote control on the session bus. A call goes out only while the service name
// belongs to our own real receiver, never to another instance on the same bus.
class ReceiverBus {
public:
    static constexpr const char* kService = "org.gnome.ShairportSync";
    static constexpr const char* kObject = "/org/gnome/ShairportSync";
    static constexpr const char* kInterface = "org.gnome.ShairportSync.RemoteControl";

    explicit ReceiverBus(pid_t receiverPid) : receiverPid_(receiverPid) {}
    ~ReceiverBus();
    ReceiverBus(const ReceiverBus&) = delete;
    ReceiverBus& operator=(const ReceiverBus&) = delete;

    // Makes the call and waits for the answer; false with `error` set when it could not be made or
    // the receiver refused it.
    bool call(const RemoteCommand& command, std::string& error);

private:
    bool connect(std::string& error);
    void disconnect();

    pid_t receiverPid_;
    sd_bus* bus_ = nullptr;
};

}  // namespace bridge
