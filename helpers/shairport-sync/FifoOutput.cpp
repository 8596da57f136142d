/*
 * Holds a non-blocking write descriptor to a named pipe, reopened on demand by write and flush,
 * and a backlog of bytes the pipe has not taken yet. Each write queues its bytes, trims the
 * backlog to its limit and then flushes. A write error other than EAGAIN or EINTR closes the
 * descriptor, so a later call can reopen it for a new reader.
 */
#include "shairport-sync/FifoOutput.h"

#include "shairport-sync/BridgeLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace bridge {

FifoOutput::FifoOutput(std::string path, WhileUnread policy, size_t limit, size_t unit)
    : path_(std::move(path)), policy_(policy), limit_(limit), unit_(unit) {}

FifoOutput::~FifoOutput() { close(); }

bool FifoOutput::open() {
    if (fd_ >= 0) return true;
    // Fails with ENXIO while nobody has the pipe open for reading.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // A new reader sees the waiting bytes first, so its stream count starts from them.
    if (fd_ >= 0) streamBytes_ = backlogBytes();  // a new reader reads what waits first
    return fd_ >= 0;
}

void FifoOutput::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void FifoOutput::write(std::string_view bytes) {
    if (!open() && policy_ == WhileUnread::drop) return;
    backlog_.append(bytes);
    queued(bytes.size());
}

void FifoOutput::write(std::string&& bytes) {
    if (!open() && policy_ == WhileUnread::drop) return;
    const size_t count = bytes.size();
    if (backlog_.empty())
        backlog_ = std::move(bytes);
    else
        backlog_.append(bytes);
    queued(count);
}

void FifoOutput::queued(size_t count) {
    streamBytes_ += count;
    if (backlogBytes() > limit_) {
        // A reader that stopped reading: keep the newest, in whole pieces.
        const size_t excess = std::min((backlogBytes() - limit_ + unit_ - 1) / unit_ * unit_, backlogBytes());
        // The oldest bytes are skipped as if sent, and taken off the stream count.
        sent_ += excess;
        streamBytes_ -= excess;
        bridgeLog("dropped bytes that nobody read from " + path_);
    }
    flush();
}

void FifoOutput::flush() {
    if (!hasBacklog() || !open()) return;
    while (hasBacklog()) {
        const ssize_t written = ::write(fd_, backlog_.data() + sent_, backlogBytes());
        if (written > 0) {
            sent_ += static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN) {
            // EPIPE: the reader has gone; the pipe is opened again when one comes back.
            close();
            // Under keep, the unsent bytes stay for the next reader.
            if (policy_ == WhileUnread::drop) sent_ = backlog_.size();
        }
        break;
    }
    if (sent_ == backlog_.size()) {
        backlog_.clear();
        sent_ = 0;
    } else if (sent_ > backlog_.size() / 2) {
        backlog_.erase(0, sent_);
        sent_ = 0;
    }
}

size_t FifoOutput::unreadBytes() const {
    int unread = 0;
    if (fd_ < 0 || ioctl(fd_, FIONREAD, &unread) != 0 || unread < 0) return 0;
    return static_cast<size_t>(unread);
}

}  // namespace bridge
