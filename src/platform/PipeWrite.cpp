/*
 * Writes to a descriptor with SIGPIPE blocked on the calling thread. If the write fails with
 * EPIPE, the SIGPIPE it raised is consumed while still blocked, unless one was already pending.
 * The previous mask is then restored, and errno is set back to the write's own value.
 */
#include "platform/PipeWrite.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace platform {

ssize_t writeWithoutSigpipe(int fd, const void* data, std::size_t size) {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);

    // A SIGPIPE that was already pending belongs to someone else and stays pending.
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;

    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    const ssize_t written = ::write(fd, data, size);
    const int writeError = errno;
    if (written < 0 && writeError == EPIPE && !alreadyPending) {
        const timespec noWait{};
        // A zero timeout takes the pending SIGPIPE without waiting.
        while (sigtimedwait(&pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // errno is restored from the write, since the mask calls in between may have changed it.
    errno = writeError;
    return written;
}

}  // namespace platform
