#include "AppSide.h"
#include "support/WaitUntil.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

// O_NONBLOCK lets the FIFO open return at once with no writer present. The thread starts only
// after fd_ and stop_ are set, because run reads both.
PipeReader::PipeReader(const std::string& path, OnChunk onChunk) : onChunk_(std::move(onChunk)) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    stop_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
}

// Writing to the eventfd wakes the poll in run, which then returns. The descriptors are closed
// only after the join, so the thread never polls a closed one.
PipeReader::~PipeReader() {
    const uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stop_, &one, sizeof one);
    thread_.join();
    close(stop_);
    close(fd_);
}

void PipeReader::run() {
    std::string chunk(65536, '\0');
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
        // The 100 ms timeout only bounds each wait. An interrupted poll goes round again.
        if (poll(fds, 2, 100) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        // A hang-up counts as readable because data written before the writer closed may still be
        // waiting.
        if (!(fds[0].revents & (POLLIN | POLLHUP)))
            continue;
        const ssize_t count = read(fd_, chunk.data(), chunk.size());
        if (count <= 0) {
            usleep(20000);  // no writer at the moment: poll reports the hang-up at once, so do not spin
            continue;
        }
        const std::string_view piece(chunk.data(), static_cast<size_t>(count));
        // The callback runs before the piece is stored and outside the lock. A callback may
        // therefore call bytes() or size() without deadlocking, and size() never counts a piece
        // whose callback has not run.
        if (onChunk_)
            onChunk_(piece);
        std::lock_guard lock(mutex_);
        bytes_.append(piece);
    }
}

std::string PipeReader::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

size_t PipeReader::size() const {
    std::lock_guard lock(mutex_);
    return bytes_.size();
}

AppSide::AppSide() {
    // Each pipe is a FIFO only the test user can use (0600), created before the program starts, so
    // both sides find it.
    for (const auto& pipe : {audioPipe(), metadataPipe(), remotePipe()})
        mkfifo(pipe.c_str(), 0600);
}

AppSide::~AppSide() {
    if (program_.state() != QProcess::NotRunning) {
        program_.kill();
        program_.waitForFinished(kPatience);
    }
    if (const int pid = standInPid(0); pid > 0)
        kill(pid, SIGKILL);
}

std::string AppSide::defaultConfig() {
    return "general = { name = \"Tundra Test\"; port = 5010; ignore_volume_control = \"yes\"; };\n"
           "metadata = { enabled = \"yes\"; include_cover_art = \"yes\"; pipe_name = \"{{META_FIFO}}\"; };\n"
           "pipe = { name = \"{{AUDIO_FIFO}}\"; };\n";
}

QProcessEnvironment AppSide::standIn(const QString& mode) {
    QProcessEnvironment environment;
    environment.insert("TUNDRA_REAL_SHAIRPORT_SYNC", TUNDRA_RECEIVER_STANDIN);
    environment.insert("TUNDRA_STANDIN_MODE", mode);
    environment.insert("TUNDRA_STANDIN_META", TUNDRA_FIXTURES_DIR "/airplay1-session.meta");
    environment.insert("TUNDRA_STANDIN_TIMING", TUNDRA_FIXTURES_DIR "/airplay1-session.json");
    return environment;
}

void AppSide::start(const QProcessEnvironment& additions, const std::string& config) {
    std::string text = config;
    // Every occurrence of each placeholder is replaced with the matching pipe path.
    for (const auto& [placeholder, value] : {std::pair{std::string("{{AUDIO_FIFO}}"), audioPipe()},
                                             std::pair{std::string("{{META_FIFO}}"), metadataPipe()}})
        for (size_t at; (at = text.find(placeholder)) != std::string::npos;)
            text.replace(at, placeholder.size(), value);
    // The file is complete before the program starts and reads it.
    std::ofstream(configFile()) << text;

    // Starts from the test's own environment. The caller's additions then override it, and the pid
    // file path is added last.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(additions);
    environment.insert("TUNDRA_STANDIN_PIDFILE", QString::fromStdString(standInPidFile()));
    program_.setProcessEnvironment(environment);
    // Started with the application's command line: the configuration file, pipe output, verbose
    // logging and the remote-control pipe.
    program_.start(TUNDRA_BRIDGE_PROGRAM,
                   {"-c", QString::fromStdString(configFile()), "-o", "pipe", "-v",
                    QString::fromStdString("--remote-control-pipename=" + remotePipe())});
    program_.waitForStarted();
}

// Polls the pid file until it holds a positive number or the wait runs out, and returns 0 if it
// never does.
int AppSide::standInPid(int waitMilliseconds) const {
    int pid = 0;
    waitUntil(
        [&] {
            std::ifstream file(standInPidFile());
            return static_cast<bool>(file >> pid) && pid > 0;
        },
        waitMilliseconds);
    return pid;
}

bool AppSide::sendRemoteLine(const std::string& line) const {
    // A write-only non-blocking open of a FIFO fails when no process has it open for reading. The
    // call then returns false instead of blocking.
    const int fd = ::open(remotePipe().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::string bytes = line + "\n";
    // Sent only when the whole line, with its line break, went out in one write.
    const bool sent = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return sent;
}

bool AppSide::terminate(int signal, int waitMilliseconds) {
    // Returns whether the program ended within the wait.
    kill(static_cast<pid_t>(program_.processId()), signal);
    return program_.waitForFinished(waitMilliseconds);
}

