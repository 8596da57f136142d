#pragma once

#include "platform/SerialQueue.h"
#include "receiver/audio/AudioPipeline.h"
#include "receiver/helpers/HelperProcess.h"
#include "receiver/metadata/MetadataReader.h"
#include "receiver/pipes/RemoteControlPipe.h"
#include "receiver/recording/LyricsRecorder.h"
#include "receiver/recording/RecordingLibrary.h"
#include "receiver/recording/TrackBoundaryDetector.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AppState;
class MusicLibrary;

// Turns the computer into an AirPlay receiver and records what it receives: it supervises the receiver
// program (and its clock helper when it needs one), runs the recording chain from the pipes to the
// segment files, and turns every closed segment into a song. Start and stop run on one serial queue,
// so they never overlap; every change of AppState is handed to the main thread.
//
// Create it on the main thread; it lives there (its statistics timer ticks there).
class ReceiverController final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* queueLabel = "com.morvat.tundramusic.receiver";
    static constexpr const char* encodeQueueLabel = "com.morvat.tundramusic.encode";

    // What tests replace: where the helper programs are looked for, how long the receiver must stay up
    // after its launch, the clock helper's PTP ports, how long it may take to open them and how a port
    // is probed.
    struct Options {
        std::optional<QString> helperBinDir;  // none: beside the running program
        std::chrono::milliseconds receiverAliveCheck{1000};
        std::vector<quint16> ptpPorts{319, 320};
        std::chrono::milliseconds ptpPortWait{5000};
        std::function<bool(quint16)> isPortBound;  // empty: Preflight::isUDPPortBound
    };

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
    bool drainEncodes(std::chrono::milliseconds limit) { return encodeQueue_.drainFor(limit); }

    // Encode jobs queued or running; safe to read on any thread.
    int pendingEncodes() const { return pendingEncodes_.load(); }

Q_SIGNALS:
    // On the main thread after the number of encode jobs changed; carries the number then.
    void pendingEncodesChanged(int count);

private:
    // The sequences (receiver queue).
    void startOnQueue();
    void stopOnQueue();
    void launchHelpers();
    void endHelpers();
    void cleanUpStaleProcesses();
    bool queueLeftoverSegments();  // true when it found some, and started the saved count again for them
    std::optional<QString> helperPath(const QString& name) const;
    QString requireHelper(const QString& name) const;
    void onShairportExit(const std::shared_ptr<platform::ChildProcess>& child, const platform::ProcessExit& exit);
    void handleShairportExitOnQueue(const std::shared_ptr<platform::ChildProcess>& child, int status);

    // The wiring of the recording chain.
    void configurePipeline();
    void handleNowPlaying(const QByteArray& payload);
    void handleText(const QString& code, const QString& text);
    void publishLiveMetadata();
    void applySourceVolume(const QString& text);
    void setSessionActive(bool active);
    void encodeSegment(const SegmentWriter::ClosedSegment& segment);
    void announcePendingEncodes();
    void startStatsTimer();
    void stopStatsTimer();
    void tick();
    double liveElapsed();
    double lyricsTime() const;

    // Runs `change` on the main thread with the state, if this controller still exists then.
    void publish(std::function<void(AppState&)> change);

    AppState& state_;
    MusicLibrary& songLibrary_;
    const Options options_;

    platform::SerialQueue queue_{queueLabel};
    HelperProcess nqptp_;
    HelperProcess shairport_;
    std::weak_ptr<platform::ChildProcess> lastShairport_;  // the latest one launched, ended or not
    bool shairportExpectedExit_ = false;
    bool leftoversQueued_ = false;

    TrackBoundaryDetector detector_;
    RecordingLibrary library_;
    LyricsRecorder lyricsRecorder_;
    RemoteControlPipe remote_;

    mutable std::mutex elapsedLock_;  // guards the four below, written together
    double currentElapsed_ = 0;
    std::int64_t elapsedAnchorBytes_ = 0;  // in the audio stream of the current connection
    double earliestElapsed_ = 0;           // LivePosition::earliest of the last report
    double lyricsTime_ = 0;  // where a title line shows in the track's own recording
    std::atomic<bool> sessionActive_{false};

    platform::SerialQueue encodeQueue_{encodeQueueLabel};
    std::atomic<int> pendingEncodes_{0};

    // Declared after everything their threads and callbacks use, so they are destroyed first: the
    // metadata reader calls into the pipeline, the pipeline into the detector, the recorder and the
    // encode queue.
    AudioPipeline pipeline_;
    MetadataReader metadata_;
    QTimer statsTimer_;
    std::atomic<bool> statsActive_{false};

    // Lets exit notifications from the watcher threads reach the queue only while this object exists.
    struct Lifetime {
        std::mutex lock;
        ReceiverController* owner;
    };
    std::shared_ptr<Lifetime> lifetime_;
    bool shutDown_ = false;
};
