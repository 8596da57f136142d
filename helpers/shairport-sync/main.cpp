// The application's AirPlay receiver: Debian's shairport-sync 3.3.8 (AirPlay 1) behind the receiver
// contract the application speaks. See Bridge.
#include "shairport-sync/Bridge.h"
#include "shairport-sync/BridgeLog.h"
#include "shairport-sync/CommandLine.h"
#include "shairport-sync/RealReceiver.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <malloc.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

// The real receiver's version, marked as ours and as speaking AirPlay 1 only (no clock helper).
int printVersion(const std::string& program) {
    const auto version = bridge::RealReceiver::versionOf(program);
    if (!version) {
        bridge::bridgeLog("cannot get the version of " + program);
        return 1;
    }
    const std::string number = version->substr(0, version->find('-'));
    std::printf("%s-tundra-AirPlay1\n", number.c_str());
    return 0;
}

// Ends this process the way the receiver ended, so the application sees the receiver's own status.
[[noreturn]] void endLike(const bridge::RealReceiver::Exit& exit) {
    if (exit.signaled) {
        std::signal(exit.value, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, exit.value);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(exit.value);
    }
    _exit(exit.signaled ? 128 + exit.value : exit.value);
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto line = bridge::CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!line) {
        bridge::bridgeLog(error);
        return 2;
    }
    const std::string program = bridge::RealReceiver::programPath();
    if (line->version) return printVersion(program);

    // End with the application; the real receiver in turn ends with us.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 1;
    std::signal(SIGPIPE, SIG_IGN);
    // A cover passes through several buffers of megabytes on its way. Freed, they stay in the heap for
    // the next one rather than going back to the system and being faulted in again page by page,
    // which cost more than all the copying.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);

    try {
        endLike(bridge::Bridge(*line, program).run());
    } catch (const std::exception& failure) {
        bridge::bridgeLog(std::string("cannot run the receiver: ") + failure.what());
        return 1;
    }
}
