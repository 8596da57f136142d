#pragma once

#include "shairport-sync/CommandLine.h"
#include "shairport-sync/RealReceiver.h"

#include <chrono>
#include <string>

namespace bridge {

// Runs the real receiver on private pipes for one application command line and relays between
// them until the receiver ends. A terminate, interrupt, hang-up or quit signal is passed on to the
// receiver, which is killed if it has not ended after the grace period, well inside the application's
// own five seconds.
class Bridge {
public:
    static constexpr std::chrono::seconds kGrace{4};

    Bridge(CommandLine line, std::string program) : line_(std::move(line)), program_(std::move(program)) {}

    // How the receiver ended. Throws std::exception when it cannot be set up.
    RealReceiver::Exit run();

private:
    CommandLine line_;
    std::string program_;
};

}  // namespace bridge
