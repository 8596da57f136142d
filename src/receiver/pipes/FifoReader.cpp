/*
 * Reads a named pipe without long waits. Each poll or read borrows the descriptor through
 * acquire() and hands it back with release(). close() from another thread takes fd_ away at once.
 * It closes the descriptor itself when the descriptor is not lent; otherwise it leaves it in
 * orphan_ for release() and signals the eventfd so the poll ends early. reading_ and the condition
 * variable let bytesRead() wait out a read in progress.
 */
#include "receiver/pipes/FifoReader.h"

#include <QFile>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace {
constexpr int kPollSliceMs = 100;
constexpr int kHangupPauseMs = 50;
}  // namespace

FifoReader::FifoReader(const QString& path)
    : path_(path), encodedPath_(QFile::encodeName(path)), wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

FifoReader::~FifoReader() {
    close();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool FifoReader::open(std::chrono::milliseconds timeout) {
    close();
    // Without O_NONBLOCK, opening a pipe for reading would wait until a writer opens it.
    const int fd = ::open(encodedPath_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    {
        std::lock_guard guard(lock_);
        fd_ = fd;
        closed_ = false;
        bytesRead_ = 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const int held = acquire(fd);
        if (held < 0) return true;  // closed by another thread: readChunk() reports the end at once
        const PollResult result = pollOnce(held, kPollSliceMs);
        release();
        switch (result.wait) {
        case Wait::interrupted:
        case Wait::woken: continue;
        case Wait::failed: return false;
        case Wait::quiet: return true;  // a writer is attached and silent (or, on Linux, none came yet)
        case Wait::events:
            // POLLIN means data is ready. Any event without POLLHUP also counts as attached. A
            // bare POLLHUP means no writer yet, so it falls through to the deadline check.
            if ((result.revents & POLLIN) || !(result.revents & POLLHUP)) return true;
            break;
        }
        // A hang-up without data: no writer yet.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Polls only the wake descriptor: a 50 ms pause that close() ends at once. After a
        // wake-up, the next acquire() fails and open() returns.
        pollOnce(-1, kHangupPauseMs);  // a pause that close() ends early
    }
}

std::optional<QByteArray> FifoReader::readChunk(qsizetype max) {
    if (max <= 0) return std::nullopt;
    int fd;
    {
        std::lock_guard guard(lock_);
        fd = fd_;
    }
    if (fd < 0) return std::nullopt;

    QByteArray buffer(max, Qt::Uninitialized);
    for (;;) {
        const int held = acquire(fd);
        if (held < 0) return std::nullopt;
        const PollResult result = pollOnce(held, kPollSliceMs);
        // Quiet, woken and interrupted polls all loop. After a close(), acquire() then returns -1
        // and the stream ends.
        if (result.wait != Wait::events) {
            release();
            if (result.wait == Wait::failed) return std::nullopt;
            continue;
        }
        if (!(result.revents & POLLIN)) {
            release();
            return std::nullopt;  // hang-up with nothing left to read
        }
        {
            std::lock_guard guard(lock_);
            // Set under the lock before the read, so bytesRead() waits for this read's bytes to be
            // counted.
            reading_ = true;
        }
        const ssize_t n = ::read(held, buffer.data(), static_cast<size_t>(max));  // the descriptor never blocks
        // errno is saved at once, because locking and notifying may change it.
        const int readError = errno;
        {
            std::lock_guard guard(lock_);
            reading_ = false;
            if (n > 0) bytesRead_ += n;
        }
        readDone_.notify_all();
        release();
        if (n > 0) {
            if (n == max) return buffer;
            return QByteArray(buffer.constData(), static_cast<qsizetype>(n));
        }
        if (n == 0) return std::nullopt;  // the writer closed its end
        // EAGAIN or EINTR only retries the poll; any other error ends the stream.
        if (readError != EAGAIN && readError != EINTR) return std::nullopt;
    }
}

std::int64_t FifoReader::bytesRead() {
    std::unique_lock guard(lock_);
    readDone_.wait(guard, [this] { return !reading_; });
    return bytesRead_;
}

void FifoReader::close() {
    int toClose = -1;
    bool readerInside;
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        readerInside = lent_;
        // The exchange hands the descriptor to exactly one close(); later calls find -1.
        const int taken = std::exchange(fd_, -1);
        if (taken >= 0) {
            // A lent descriptor is still under the reader's poll or read. Closing it now would
            // free its number for reuse, so release() closes it instead.
            if (readerInside)
                orphan_ = taken;
            else
                toClose = taken;
        }
    }
    if (readerInside) wake();
    if (toClose >= 0) ::close(toClose);
}

int FifoReader::acquire(int expected) {
    std::lock_guard guard(lock_);
    // Comparing with the descriptor the caller saw makes a close followed by a reopen fail too,
    // not only a close.
    if (expected < 0 || fd_ != expected || closed_) return -1;
    lent_ = true;
    return fd_;
}

void FifoReader::release() {
    int orphan;
    {
        std::lock_guard guard(lock_);
        lent_ = false;
        orphan = std::exchange(orphan_, -1);
    }
    if (orphan >= 0) ::close(orphan);
}

// Polls `fd` (none when negative) together with the wake-up descriptor. A wake-up wins over the pipe's
// own events, so the caller looks at its flags again before it reads anything more.
FifoReader::PollResult FifoReader::pollOnce(int fd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int n = ::poll(fds, 2, timeoutMs);  // negative descriptors are skipped
    if (n < 0) return {errno == EINTR ? Wait::interrupted : Wait::failed};
    if (n == 0) return {Wait::quiet};
    // A wake-up outranks the pipe's events, even when both arrive together.
    if (fds[1].revents & POLLIN) {
        drainWake();
        return {Wait::woken};
    }
    return {Wait::events, fds[0].revents};
}

void FifoReader::wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

// Reading an eventfd resets its counter, so one read consumes any number of wake() calls.
void FifoReader::drainWake() {
    std::uint64_t count;
    [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
}
