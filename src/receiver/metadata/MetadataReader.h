#pragma once

#include "platform/NamedThread.h"
#include "receiver/pipes/FifoReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Reads the metadata pipe on its own thread ("tundra-music.metadata", 1 MiB of stack), cuts the stream
// into items and hands them on: the sender's now-playing list ("copl") to onCopl, every other item but
// cover pictures ("PICT") to onText as its code and text. Logs one line per item except now-playing
// lists. Waits for the next writer whenever one leaves, until stopped.
class MetadataReader final {
public:
    using CoplHandler = std::function<void(const QByteArray& payload)>;
    using TextHandler = std::function<void(const QString& code, const QString& text)>;

    explicit MetadataReader(const QString& fifoPath);
    ~MetadataReader();  // stops and waits for the thread

    MetadataReader(const MetadataReader&) = delete;
    MetadataReader& operator=(const MetadataReader&) = delete;

    // Set both before start(); called on the metadata thread and must return promptly.
    void setOnCopl(CoplHandler onCopl) { onCopl_ = std::move(onCopl); }
    void setOnText(TextHandler onText) { onText_ = std::move(onText); }

    // Starts the metadata thread. A thread of an earlier run that outlived its wait is collected first
    // (it was told to stop and ends by itself). True when the thread runs, also when it already did.
    bool start();

    // Asks the thread to end and wakes it from any wait; returns at once. It ends within one poll slice
    // (100 ms) once the callback it may be in has returned. Any thread.
    void stop();

    // Waits at most `limit` for the thread to end after stop(); true when it has ended.
    bool waitUntilStopped(std::chrono::milliseconds limit);

    bool isRunning() const { return thread_.isRunning(); }

private:
    void run();
    void handle(QByteArrayView item);
    bool isStopped();
    void pause(std::chrono::milliseconds duration);  // ends early on stop()

    CoplHandler onCopl_;
    TextHandler onText_;
    FifoReader fifo_;
    platform::NamedThread thread_;

    std::mutex stopLock_;  // guards stopped_ only; never held while calling out
    std::condition_variable stopWake_;
    bool stopped_ = false;
};
