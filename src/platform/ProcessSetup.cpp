/*
 * Sets SIGPIPE to ignored for the whole process, so these writes fail with EPIPE.
 */
#include "platform/ProcessSetup.h"

#include <csignal>

namespace platform {

void ignoreSigpipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace platform
