#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <sys/types.h>

// Whether thread `tid` of this process waits in poll() now: the point where a reader sits on a silent pipe.
bool waitsInPoll(pid_t tid);

// Creates a named pipe at `path` (mode 0644, as the receiver controller does); fails the test on error.
void makeFifo(const QString& path);

// The writing end of a named pipe, opened the way the receiver program opens it: without blocking,
// retrying while no reader is there yet, then blocking writes.
class FifoWriter {
public:
    FifoWriter() = default;
    ~FifoWriter() { close(); }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    // Retries until a reader has the pipe open or `limit` passes.
    bool open(const QString& path, std::chrono::milliseconds limit = std::chrono::seconds(60));
    bool write(const QByteArray& bytes);  // all of it, blocking while the pipe is full
    void close();
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};
