#pragma once

#include "library/TrackInfo.h"
#include "receiver/StatePublish.h"
#include "receiver/metadata/NowPlayingInfo.h"

#include <QTimer>

#include <atomic>
#include <cstdint>
#include <mutex>

class AppState;
class LyricsRecorder;
class SegmentWriter;
class TrackBoundaryDetector;

// What the record screen shows of the track being received: its name, cover and lyrics so far after
// every report of the sender, and, on a timer of the main thread while the receiver runs, the recorded
// time and where the track is (the last reported position moved on with the audio since).
//
// Create it on the main thread; its timer ticks there.
class LivePublisher {
public:
    // `writer`, `detector` and `lyrics` are read only, and must outlive the publisher; so must `state`.
    LivePublisher(AppState& state, StatePublish publish, const SegmentWriter& writer,
                  const TrackBoundaryDetector& detector, LyricsRecorder& lyrics);

    LivePublisher(const LivePublisher&) = delete;
    LivePublisher& operator=(const LivePublisher&) = delete;

    // Empties what the record screen shows of a track, the recorded time and the remote's readiness.
    static void clearFields(AppState& s);

    // Forgets the last reported position (at every receiver start).
    void resetPosition();

    // On the metadata thread.
    void noteReport(const NowPlayingInfo& info);  // keeps its position and where in the audio it holds
    void showTrackStarted(const TrackInfo& track);
    void publishMetadata();  // the current track's texts, cover and lyrics, where they changed

    // On any thread; no tick runs once stopTimer() has returned.
    void startTimer();
    void stopTimer();

private:
    void tick();
    double liveElapsed();

    AppState& state_;
    const StatePublish publish_;
    const SegmentWriter& writer_;
    const TrackBoundaryDetector& detector_;
    LyricsRecorder& lyrics_;

    mutable std::mutex elapsedLock_;  // guards the three below, written together
    double currentElapsed_ = 0;
    std::int64_t elapsedAnchorBytes_ = 0;  // in the audio stream of the current connection
    double earliestElapsed_ = 0;           // LivePosition::earliest of the last report

    QTimer statsTimer_;
    std::atomic<bool> statsActive_{false};
};
