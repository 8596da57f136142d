#pragma once

#include "platform/SerialQueue.h"
#include "receiver/StatePublish.h"
#include "receiver/audio/AudioPipeline.h"
#include "receiver/metadata/NowPlayingInfo.h"
#include "receiver/recording/LyricsRecorder.h"
#include "receiver/recording/RecordingLibrary.h"
#include "receiver/recording/TrackBoundaryDetector.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

class AppState;
class MusicLibrary;

// The road from the pipes to saved songs: the audio pipeline writes what it reads into segments, cut at
// the track boundaries the detector finds in the sender's reports; each closed segment takes the lyrics
// recorded beside it, and the encode queue turns it into a song, one at a time, below the application's
// priority. Segments an earlier process left behind join the queue at the first start.
class RecordingChain {
public:
    static constexpr const char* encodeQueueLabel = "com.morvat.tundramusic.encode";

    // `state` gives the recordings folder and the monitor's settings and must outlive the chain. A saved
    // song raises the saved count through `publish` and makes `songs` rescan; `onPendingChanged` is
    // told, on any thread, after the number of encode jobs changed.
    RecordingChain(const AppState& state, MusicLibrary& songs, StatePublish publish,
                   std::function<void()> onPendingChanged);

    RecordingChain(const RecordingChain&) = delete;
    RecordingChain& operator=(const RecordingChain&) = delete;

    // On the receiver's queue.
    void setOutputDir(const QString& dir);
    // Only the first time: queues the segments an earlier process left; true when there were some, and
    // the saved count started again for them.
    bool recoverLeftovers();
    void start();  // starts the audio thread; no track, no lyrics
    void stop();   // ends the audio thread and hands the last segment to the encode queue

    // On the metadata thread.
    void handleReport(const NowPlayingInfo& info);
    void recordLine(const QString& text);  // a title line, at its place in the track's own recording
    void endSession();                     // the sender has gone: its last track ends with what it sent

    // Encode jobs queued or running; safe to read on any thread.
    int pendingEncodes() const { return pendingEncodes_.load(); }
    // Waits until every encode job queued so far has run, at most `limit`.
    bool drainEncodes(std::chrono::milliseconds limit) { return encodeQueue_.drainFor(limit); }
    // Runs every queued encode job, then takes no more. Idempotent.
    void finishEncodes() { encodeQueue_.shutdown(); }

    TrackBoundaryDetector& detector() { return detector_; }
    LyricsRecorder& lyricsRecorder() { return lyricsRecorder_; }
    SegmentWriter& segmentWriter() { return pipeline_.segmentWriter(); }

private:
    void wire();
    void encodeSegment(const SegmentWriter::ClosedSegment& segment);
    void countPending(int change);

    TrackBoundaryDetector detector_;
    RecordingLibrary library_;
    LyricsRecorder lyricsRecorder_;
    MusicLibrary& songs_;
    const StatePublish publish_;
    const std::function<void()> onPendingChanged_;
    std::atomic<double> lyricsTime_{0};  // where a title line shows in the track's own recording
    bool leftoversQueued_ = false;

    platform::SerialQueue encodeQueue_{encodeQueueLabel};
    std::atomic<int> pendingEncodes_{0};

    // Declared after everything its threads and callbacks use, so it is destroyed first: it calls into
    // the detector, the recorder and the encode queue.
    AudioPipeline pipeline_;
};
