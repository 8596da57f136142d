/*
 * Keeps the stop flag and an eventfd counter in step. cancel sets the flag and adds one to the
 * counter so poll sees the descriptor readable; reset clears both before the next run.
 */
#include "export/Cancellation.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

Cancellation::Cancellation() : eventFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (eventFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

Cancellation::~Cancellation() { ::close(eventFd_); }

void Cancellation::cancel() {
    cancelled_.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    (void)!::write(eventFd_, &one, sizeof one);
}

void Cancellation::reset() {
    cancelled_.store(false, std::memory_order_release);
    std::uint64_t count = 0;
    (void)!::read(eventFd_, &count, sizeof count);  // non-blocking: empties the counter
}
