/*
 * Reads the remote-control pipe on a worker thread, splits its bytes into lines and hands each to
 * the receiver's D-Bus. An eventfd wakes the thread's poll to stop it. The constructor opens both
 * descriptors, start launches the thread, and the destructor signals, joins and only then closes
 * them.
 */
#include "shairport-sync/RemoteControl.h"

#include "shairport-sync/BridgeLog.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace bridge {
namespace {

// A longer line is no command; it is dropped rather than buffered without end.
constexpr size_t kLongestLine = 1024;

}  // namespace

RemoteControl::RemoteControl(const std::string& pipePath) {
    // O_NONBLOCK lets a read after a wake with nothing left return at once instead of blocking the
    // thread.
    pipe_ = ::open(pipePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (pipe_ < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + pipePath);
    stop_ = eventfd(0, EFD_CLOEXEC);
    // The pipe is closed here because a throwing constructor runs no destructor. errno is saved
    // first, since close may change it.
    if (stop_ < 0) {
        const int error = errno;
        close(pipe_);
        throw std::system_error(error, std::generic_category(), "eventfd");
    }
}

RemoteControl::~RemoteControl() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        // Any write makes the eventfd readable, which ends the poll in run.
        [[maybe_unused]] auto written = ::write(stop_, &one, sizeof one);
        thread_.join();
    }
    close(stop_);
    close(pipe_);
}

void RemoteControl::start(pid_t receiverPid) {
    thread_ = std::thread([this, receiverPid] { run(receiverPid); });
}

void RemoteControl::run(pid_t receiverPid) {
    // The bus connection lives on this thread for the whole run.
    ReceiverBus bus(receiverPid);
    std::string pending;
    bool discarding = false;  // inside an overlong line
    for (;;) {
        pollfd fds[2] = {{pipe_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A stop request wins over pipe input waiting in the same wake.
        if (fds[1].revents) return;
        char buffer[512];
        const ssize_t count = read(pipe_, buffer, sizeof buffer);
        // A read that got nothing, such as EAGAIN, just polls again.
        if (count <= 0) continue;
        pending.append(buffer, static_cast<size_t>(count));
        size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            if (!discarding) handle(bus, line);
            // The tail of a dropped overlong line ends at its first newline, which clears the flag
            // without handling that tail.
            discarding = false;
        }
        // Only a line with no newline yet can remain here. Past 1024 bytes it is thrown away, and
        // the rest is skipped up to the next newline.
        if (pending.size() > kLongestLine) {
            bridgeLog("remote control: dropped an overlong line");
            pending.clear();
            discarding = true;
        }
    }
}

void RemoteControl::handle(ReceiverBus& bus, const std::string& line) {
    const auto command = RemoteCommand::fromLine(line);
    if (!command) {
        bridgeLog("remote control: dropped \"" + line + "\", not a command");
        return;
    }
    std::string error;
    if (bus.call(*command, error))
        bridgeLog("remote control: \"" + line + "\" sent as " + command->method);
    else
        bridgeLog("remote control: \"" + line + "\" not sent: " + error);
}

}  // namespace bridge
