#pragma once

#include <cstddef>
#include <sys/types.h>

namespace platform {

// write(2) that reports a pipe without a reader as -1 with errno EPIPE and never raises SIGPIPE, even
// where the process has not ignored it: the signal is blocked on the calling thread for the write and
// the one the write raised is taken back. Keeps errno of the write.
ssize_t writeWithoutSigpipe(int fd, const void* data, std::size_t size);

}  // namespace platform
