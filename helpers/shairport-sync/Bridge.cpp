#include "shairport-sync/Bridge.h"

#include "shairport-sync/BridgeLog.h"
#include "shairport-sync/MediaRelay.h"
#include "shairport-sync/PrivateFolder.h"
#include "shairport-sync/ReceiverConfig.h"
#include "shairport-sync/ReceiverLog.h"
#include "shairport-sync/RemoteControl.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/signalfd.h>
#include <system_error>
#include <unistd.h>

namespace bridge {
namespace {

using Clock = MediaRelay::Clock;
constexpr std::chrono::milliseconds kIdleWake{100};  // pipes without a reader are tried this often
constexpr std::chrono::milliseconds kLastFlush{500};
constexpr size_t kReadSize = 65536;
constexpr int kRounds = 64;  // reads in one pass, so that signals and the outputs are served in between
// The receiver writes its audio a packet (8 ms) at a time and a big item in pieces of a few kilobytes;
// they are taken in batches, a wake-up for each piece costing more than all the work on it. An item
// that is not on its way yet is taken the moment it comes, with the audio that came before it, so it
// still counts after exactly that audio.
constexpr std::chrono::milliseconds kAudioBatch{100};
constexpr std::chrono::milliseconds kItemBatch{10};  // while an item is unfinished
constexpr int kPipeBytes = 1 << 20;                  // the most an unprivileged process may ask for by default
constexpr int kLogVerbosity = 2;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int openPipe(const std::string& path) {
    // Read and write: the pipe never reports an end while the receiver closes and reopens it.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
    // Room for the receiver's largest writes (its fill after a flush is two seconds of audio at once),
    // so that it never waits for us while we take its audio in batches. Best effort: the default
    // size only costs the receiver a wait.
    fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
    return fd;
}

int terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&set, number);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    const int fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "signalfd");
    return fd;
}

// Reads what the descriptor has now, in pieces, handing each on; false once its writers have all gone.
template <typename Take>
bool drain(int fd, Take take) {
    char buffer[kReadSize];
    for (int round = 0; round < kRounds; ++round) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            take(std::string_view(buffer, static_cast<size_t>(count)));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        return count != 0;
    }
    return true;
}

// One read of what the descriptor has, handed on; how many bytes (a full buffer: more may wait).
template <typename Take>
size_t readOnce(int fd, char (&buffer)[kReadSize], Take take) {
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return 0;
        take(std::string_view(buffer, static_cast<size_t>(count)));
        return static_cast<size_t>(count);
    }
}

// A pipe that is read at most once a period while data comes: what comes in between waits in it.
class Batch {
public:
    explicit Batch(std::chrono::milliseconds period) : period_(period) {}
    bool due(Clock::time_point now) const { return now >= dueAt_; }
    std::optional<Clock::time_point> next(Clock::time_point now) const {
        return due(now) ? std::nullopt : std::optional(dueAt_);
    }
    void taken(Clock::time_point now) { dueAt_ = now + period_; }
    void dueNow() { dueAt_ = Clock::time_point::min(); }

private:
    std::chrono::milliseconds period_;
    Clock::time_point dueAt_ = Clock::time_point::min();
};

int millisecondsUntil(Clock::time_point deadline, Clock::time_point now) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, kIdleWake.count()));
}

}  // namespace

RealReceiver::Exit Bridge::run() {
    const Descriptor signals(terminationSignals());
    ReceiverConfig config(line_.configPath);
    const PrivateFolder folder;
    config.writeWithPipes(folder.configFile(), folder.audioPipe(), folder.metadataPipe());
    const Descriptor audioIn(openPipe(folder.audioPipe()));
    const Descriptor metadataIn(openPipe(folder.metadataPipe()));
    MediaRelay relay(config.audioPipe(), config.metadataPipe());
    RemoteControl remote(line_.remoteControlPipe);

    // The receiver logs the first packet it keeps after a flush from verbosity 2 on.
    std::vector<std::string> arguments{"-c", folder.configFile(), "-o", "pipe", "-u"};
    for (int i = 0; i < std::max(line_.verbosity, kLogVerbosity); ++i) arguments.emplace_back("-v");
    int logPipe[2];
    if (pipe2(logPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    const Descriptor logIn(logPipe[0]);
    std::optional<RealReceiver> started;
    {
        // Our copy of the write end closes once the receiver has its own: the log ends with it.
        const Descriptor logOut(logPipe[1]);
        started.emplace(program_, arguments, logOut.get());
    }
    RealReceiver& receiver = *started;
    remote.start(receiver.pid());
    ReceiverLog log;
    bool logOpen = true;
    const auto takeLog = [&](std::string_view bytes) {
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        for (const auto& text : log.take(bytes))
            if (const auto rtp = ReceiverLog::firstKeptPacket(text)) relay.firstPacketKept(*rtp);
    };

    // Everything read in one pass counts as read at the pass's time: the relay tells by it what came
    // together (the zeros read in the pass of a flush item may be the receiver's fill).
    auto now = Clock::now();
    const auto takeAudio = [&](std::string_view bytes) { relay.takeAudio(bytes, now); };
    const auto takeMetadata = [&](std::string_view bytes) { relay.takeMetadata(bytes, now); };
    std::optional<Clock::time_point> killAt;
    Batch audio(kAudioBatch);
    Batch items(kItemBatch);
    char buffer[kReadSize];
    for (;;) {
        now = Clock::now();
        int timeout = static_cast<int>(kIdleWake.count());
        const bool awaitAudio = audio.due(now);
        const bool awaitItems = items.due(now);
        for (const auto& deadline : {relay.nextDeadline(), killAt, audio.next(now), items.next(now)})
            if (deadline) timeout = std::min(timeout, millisecondsUntil(*deadline, now));
        const auto writable = [](FifoOutput& out) { return out.hasBacklog() ? out.descriptor() : -1; };
        pollfd fds[] = {{signals.get(), POLLIN, 0},
                        {receiver.exitDescriptor(), POLLIN, 0},
                        {awaitAudio ? audioIn.get() : -1, POLLIN, 0},
                        {awaitItems ? metadataIn.get() : -1, POLLIN, 0},
                        {writable(relay.audio()), POLLOUT, 0},
                        {writable(relay.metadata()), POLLOUT, 0},
                        {logOpen ? logIn.get() : -1, POLLIN, 0}};
        if (poll(fds, std::size(fds), timeout) < 0 && errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "poll");
        now = Clock::now();

        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            while (read(signals.get(), &info, sizeof info) == sizeof info) {
                if (killAt) continue;
                bridgeLog("passing signal " + std::to_string(info.ssi_signo) + " on to the receiver");
                receiver.signal(static_cast<int>(info.ssi_signo));
                killAt = now + kGrace;
            }
        }
        // The log first: the packet it names is kept before any of its audio comes.
        if (fds[6].revents & (POLLIN | POLLHUP)) logOpen = drain(logIn.get(), takeLog);
        // Round by round, the audio that has come and then the items: an item counts after the audio
        // that came before it, give or take what arrives within one round. Reading all the audio
        // first would count it after any burst of audio the receiver wrote later.
        bool metadataWaits = (fds[3].revents & POLLIN) || (!awaitItems && items.due(now));
        bool audioWaits = (fds[2].revents & POLLIN) || (!awaitAudio && audio.due(now)) || metadataWaits;
        const bool readItems = metadataWaits;
        for (int round = 0; round < kRounds && (audioWaits || metadataWaits); ++round) {
            if (audioWaits) {
                const size_t got = readOnce(audioIn.get(), buffer, takeAudio);
                audioWaits = got == kReadSize;
                if (audioWaits)
                    audio.dueNow();  // a burst: the rest is taken at once, the receiver may be waiting
                else if (got > 0)
                    audio.taken(now);
            }
            // Items are read for as long as they come: those that come together are taken together.
            if (metadataWaits) metadataWaits = readOnce(metadataIn.get(), buffer, takeMetadata) > 0;
        }
        if (readItems) {
            if (relay.itemUnfinished())
                items.taken(now);
            else
                items.dueNow();
        }
        relay.flush(now);
        if (killAt && now >= *killAt) {
            bridgeLog("the receiver did not end in time; killing it");
            receiver.signal(SIGKILL);
            killAt = now + kGrace;
        }
        if (fds[1].revents & POLLIN) break;
    }

    // The receiver has ended: hand on what it wrote last, as far as the application takes it soon.
    now = Clock::now();
    drain(logIn.get(), takeLog);
    drain(audioIn.get(), takeAudio);
    drain(metadataIn.get(), takeMetadata);
    const auto giveUp = Clock::now() + kLastFlush;
    relay.flush(Clock::now());
    while (relay.audio().hasBacklog() && relay.audio().descriptor() >= 0 && Clock::now() < giveUp) {
        pollfd out{relay.audio().descriptor(), POLLOUT, 0};
        poll(&out, 1, millisecondsUntil(giveUp, Clock::now()));
        relay.flush(Clock::now());
    }
    const auto exit = receiver.reap();
    bridgeLog(exit.signaled ? "the receiver was ended by signal " + std::to_string(exit.value)
                            : "the receiver exited with status " + std::to_string(exit.value));
    return exit;
}

}  // namespace bridge
