#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

// Reads one named pipe that the receiver program writes, never blocking for long: the pipe is opened
// without waiting for a writer, and every wait is a poll of at most 100 ms that close() cuts short.
//
// Use: open(), then readChunk() until it gives none, then close(); open() again for the next writer.
// One thread opens and reads; close() may come from any thread at any moment. The descriptor of a
// stream that another thread closes while the reading thread polls or reads it is released by the
// reading thread, so its number cannot be reused under the reader's feet.
class FifoReader final {
public:
    explicit FifoReader(const QString& path);
    ~FifoReader();  // no thread may be inside open() or readChunk() any more

    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    const QString& path() const { return path_; }

    // Opens the pipe and waits until a writer is attached or `timeout` has passed. False when the pipe
    // cannot be opened or no writer came in time. Linux reports no hang-up on a pipe that never had a
    // writer, so there it returns true after one quiet poll and readChunk() does the waiting.
    // True also when close() came from another thread meanwhile; readChunk() then gives none at once.
    bool open(std::chrono::milliseconds timeout);

    // 1 to `max` bytes, or none at the end of this writer's stream: the writer left, a read failed,
    // or close() was called. `max` must be positive.
    std::optional<QByteArray> readChunk(qsizetype max);

    // Bytes this stream has given since open(), a read under way included: once the writer sees its
    // bytes leave the pipe, this counts them, whether or not readChunk() has returned them yet.
    std::int64_t bytesRead();

    // Ends the current stream. Safe from any thread, any number of times.
    void close();

private:
    enum class Wait { quiet, events, woken, interrupted, failed };
    struct PollResult {
        Wait wait;
        short revents = 0;
    };

    // Lends the open descriptor `expected` to the reading thread for one poll or read; -1 when the
    // stream was closed or replaced meanwhile. Every successful acquire() is paired with release().
    int acquire(int expected);
    void release();
    PollResult pollOnce(int fd, int timeoutMs);
    void wake();
    void drainWake();

    const QString path_;
    const QByteArray encodedPath_;
    const int wakeFd_;  // eventfd that close() signals to end a poll at once; -1 if none could be made

    std::mutex lock_;  // guards the fields below; never held across a system call that may wait
    int fd_ = -1;
    bool closed_ = false;
    bool lent_ = false;     // the reading thread is inside a poll or read on fd_
    int orphan_ = -1;       // closed while lent: the reading thread closes it in release()
    bool reading_ = false;  // the reading thread is inside a read on fd_
    std::int64_t bytesRead_ = 0;
    std::condition_variable readDone_;
};
