#pragma once

#include "shairport-sync/ReceiverBus.h"

#include <string>
#include <sys/types.h>
#include <thread>

namespace bridge {

// Serves the application's remote-control pipe on a thread of its own: every line becomes a call on
// the real receiver's D-Bus remote control; other lines are logged and dropped. The pipe is held open
// for reading and writing, so the application can always write a line and this side never sees an
// end of file.
class RemoteControl {
public:
    // Opens the pipe; throws std::system_error when it cannot.
    explicit RemoteControl(const std::string& pipePath);
    ~RemoteControl();
    RemoteControl(const RemoteControl&) = delete;
    RemoteControl& operator=(const RemoteControl&) = delete;

    // Starts serving calls for the receiver with this process id.
    void start(pid_t receiverPid);

private:
    void run(pid_t receiverPid);
    void handle(ReceiverBus& bus, const std::string& line);

    int pipe_ = -1;
    int stop_ = -1;  // eventfd that ends the thread
    std::thread thread_;
};

}  // namespace bridge
