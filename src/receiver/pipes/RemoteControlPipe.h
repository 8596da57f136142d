#pragma once

#include "platform/SerialQueue.h"

#include <QByteArray>
#include <QString>

#include <chrono>

// Writes command lines to the receiver's remote-control pipe on a queue of its own, so a slow or
// absent reader never blocks the caller. Each command opens the pipe without blocking, writes one line
// and closes it again; failures show only in the log. A pipe with no reader, a full pipe or a reader
// that leaves mid-write is a WARN line, never a wait or a SIGPIPE.
class RemoteControlPipe {
public:
    static constexpr const char* queueLabel = "com.morvat.tundramusic.remote";

    explicit RemoteControlPipe(QString path);

    const QString& path() const { return path_; }

    // Queues `command` + "\n"; `description` names it in the log lines. Returns at once.
    void write(const QString& command, const QString& description);
    // Sends "setvolume %.4f" with the volume clamped to 0..1.
    void setVolume(double volume);

    // Waits until every command queued so far has been handled, at most `limit`.
    bool drainFor(std::chrono::milliseconds limit) { return queue_.drainFor(limit); }

    // The volume line and its log description ("音量 50%"); not-a-number gives nothing to send.
    static QString volumeCommand(double volume);
    static QString volumeDescription(double volume);

private:
    void writeNow(const QByteArray& line, const QString& description) const;

    const QString path_;
    platform::SerialQueue queue_;
};
