#pragma once

#include <cstddef>
#include <string>

namespace bridge {

// The writing end of one of the application's named pipes. It is opened without blocking whenever
// the application has the pipe open for reading and kept open while it reads; what the pipe cannot
// take at once waits here and goes out when the pipe has room, in order.
class FifoOutput {
public:
    enum class WhileUnread {
        drop,  // bytes for a pipe nobody reads are dropped (audio: like the receiver itself)
        keep,  // they wait for the reader, up to the limit (metadata)
    };

    // `unit` is the size of the pieces that are dropped whole when the backlog passes `limit`.
    FifoOutput(std::string path, WhileUnread policy, size_t limit, size_t unit);
    ~FifoOutput();
    FifoOutput(const FifoOutput&) = delete;
    FifoOutput& operator=(const FifoOutput&) = delete;

    // Queues the bytes and writes as much as the pipe takes now.
    void write(std::string_view bytes);
    // The same, taking the bytes over where nothing waits before them (a cover's megabytes).
    void write(std::string&& bytes);
    // Writes what waits, as far as the pipe takes it; opens the pipe when a reader has come.
    void flush();

    int descriptor() const { return fd_; }
    bool hasBacklog() const { return backlogBytes() > 0; }
    size_t backlogBytes() const { return backlog_.size() - sent_; }
    // Bytes taken for the reader that has the pipe open now (written or waiting), counted from its
    // opening: the application's position in the stream once it has read them.
    size_t streamBytes() const { return streamBytes_; }
    // Bytes in the pipe that the application has not read yet.
    size_t unreadBytes() const;

private:
    bool open();
    void close();
    // `count` bytes were queued: they count in the stream, the backlog is held to its limit, and what
    // the pipe takes is written.
    void queued(size_t count);

    std::string path_;
    WhileUnread policy_;
    size_t limit_;
    size_t unit_;
    int fd_ = -1;
    // What waits is backlog_ from sent_ on. The sent head is dropped only once it is the larger part,
    // so a cover of megabytes that leaves in pipe-sized writes is not moved up for every one of them.
    std::string backlog_;
    size_t sent_ = 0;
    size_t streamBytes_ = 0;
};

}  // namespace bridge
