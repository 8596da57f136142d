#pragma once

#include "platform/SerialQueue.h"
#include "receiver/LivePublisher.h"
#include "receiver/helpers/HelperSupervisor.h"
#include "receiver/metadata/MetadataReader.h"
#include "receiver/pipes/RemoteControlPipe.h"
#include "receiver/recording/RecordingChain.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>

class AppState;
class MusicLibrary;

// Turns the computer into an AirPlay receiver and records what it receives. Its parts do the work:
// HelperSupervisor runs the receiver program (and its clock helper when it needs one), RecordingChain
// turns what arrives into segments and songs, LivePublisher shows the track being received. This class
// wires them and runs start and stop, step by step, on one serial queue, so they never overlap; every
// change of AppState is handed to the main thread.
//
// Create it on the main thread; it lives there (its statistics timer ticks there).
class ReceiverController final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* queueLabel = "com.morvat.tundramusic.receiver";
    static constexpr const char* encodeQueueLabel = RecordingChain::encodeQueueLabel;

    // What tests replace: where the helper programs are looked for, and the timing and ports of their launch.
    using Options = HelperSupervisor::Options;

    ReceiverController(AppState& state, MusicLibrary& library);
    ReceiverController(AppState& state, MusicLibrary& library, Options options);
    ~ReceiverController() override;  // runs shutdown()

    // Both return at once; the work runs on the queue.
    void start();
    void stop(std::function<void()> completion = {});

    // Queues the stop and blocks at most `timeoutSeconds` for it; false (and a WARN line) when it took
    // longer, in which case it goes on by itself.
    bool stopAndWait(double timeoutSeconds);

    // At quit, after stopAndWait: waits for the queued stop to finish (ending the helpers) and then for
    // every queued encode job, the last track's included, so no recording is lost. Idempotent.
    void shutdown();

    // Waits until every encode job queued so far has run, at most `limit`.
    bool drainEncodes(std::chrono::milliseconds limit) { return recording_.drainEncodes(limit); }

    // Encode jobs queued or running; safe to read on any thread.
    int pendingEncodes() const { return recording_.pendingEncodes(); }

Q_SIGNALS:
    // On the main thread after the number of encode jobs changed; carries the number then.
    void pendingEncodesChanged(int count);

private:
    // The sequences (receiver queue).
    void startOnQueue();
    void stopOnQueue();
    void handleCrashOnQueue(int status);

    // The wiring of the parts: what the sender reports reaches the recording and the record screen.
    void configurePipeline();
    void handleNowPlaying(const QByteArray& payload);
    void handleText(const QString& code, const QString& text);
    void applySourceVolume(const QString& text);
    void setSessionActive(bool active);
    void announcePendingEncodes();

    // Runs `change` on the main thread with the state, if this controller still exists then.
    void publish(std::function<void(AppState&)> change);

    AppState& state_;

    platform::SerialQueue queue_{queueLabel};
    HelperSupervisor helpers_;
    RemoteControlPipe remote_;
    std::atomic<bool> sessionActive_{false};

    // Declared after everything their threads and callbacks use, so they are destroyed first: the
    // metadata reader calls into the live publisher and the recording chain, the publisher's timer reads
    // the chain.
    RecordingChain recording_;
    LivePublisher live_;
    MetadataReader metadata_;

    bool shutDown_ = false;
};
