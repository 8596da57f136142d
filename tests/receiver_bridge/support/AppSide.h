#pragma once

#include "support/WaitUntil.h"

#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// How long a test waits for what a working program does at once (milliseconds): only a broken
// program, never a busy machine, runs into it.
constexpr int kPatience = 60000;

// Reads one of the application's pipes the way the application does: opened for reading without
// waiting for a writer, then read in pieces of at most 65,536 bytes on a thread of its own.
class PipeReader {
public:
    using OnChunk = std::function<void(std::string_view)>;
    explicit PipeReader(const std::string& path, OnChunk onChunk = {});
    ~PipeReader();

    std::string bytes() const;
    size_t size() const;

private:
    void run();

    int fd_ = -1;
    int stop_ = -1;
    OnChunk onChunk_;
    mutable std::mutex mutex_;
    std::string bytes_;
    std::thread thread_;
};

// The application's side of the receiver program: a working folder with the three named pipes and
// the receiver configuration, and the program started with the application's command line. The
// program runs the stand-in receiver unless `realReceiver` is given.
class AppSide {
public:
    AppSide();
    ~AppSide();

    std::string folder() const { return dir_.path().toStdString(); }
    std::string configFile() const { return folder() + "/shairport-sync.conf"; }
    std::string audioPipe() const { return folder() + "/audio.pcm"; }
    std::string metadataPipe() const { return folder() + "/metadata"; }
    std::string remotePipe() const { return folder() + "/remote-control"; }
    std::string standInPidFile() const { return folder() + "/stand-in.pid"; }

    // Writes `config` (placeholders {{AUDIO_FIFO}} and {{META_FIFO}} filled in) and starts the program
    // with the given environment additions.
    void start(const QProcessEnvironment& environment, const std::string& config = defaultConfig());
    static std::string defaultConfig();
    static QProcessEnvironment standIn(const QString& mode);

    QProcess& program() { return program_; }
    // The stand-in's process id once it has written it, or 0.
    int standInPid(int waitMilliseconds = kPatience) const;
    // Writes one line to the remote-control pipe, as the application does.
    bool sendRemoteLine(const std::string& line) const;
    // Sends a signal to the program and waits for it to end.
    bool terminate(int signal = 15, int waitMilliseconds = kPatience);

private:
    QTemporaryDir dir_;
    QProcess program_;
};

