#pragma once

#include "receiver/audio/AudioMonitor.h"
#include "receiver/pipes/FifoReader.h"
#include "receiver/recording/SegmentWriter.h"

#include <QThread>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class AppState;

// The road of the received sound: a thread of its own reads the audio pipe, cuts what it reads into
// whole frames, appends them to the current segment and hands them to the live monitor, in the
// StreamFormat of the audio pipe.
class AudioPipeline {
public:
    static constexpr qsizetype kReadBytes = 65'536;

    // On the audio pipe and the segments folder of the file layout. `state` must outlive the pipeline;
    // only its monitor snapshot is read, from the audio thread.
    explicit AudioPipeline(const AppState& state);
    ~AudioPipeline();  // stops, and waits for every audio thread it started

    AudioPipeline(const AudioPipeline&) = delete;
    AudioPipeline& operator=(const AudioPipeline&) = delete;

    // On the receiver's queue, after the receiver program has started: resets the recorded byte count
    // and starts the audio thread.
    void start();

    // On the receiver's queue: ends the thread (waiting at most 3 seconds), closes the last segment
    // (handing it over) and pauses the monitor.
    void stop();

    // The sender's session ended after the audio read so far: its last segment closes after exactly
    // that audio, which may still be on its way from the pipe to the segment.
    void endSession();

    SegmentWriter& segmentWriter() { return segmentWriter_; }
    AudioMonitor& monitor() { return monitor_; }

private:
    void run(std::uint64_t generation);
    bool stopRequested(std::uint64_t generation) const;
    bool isCurrent(std::uint64_t generation) const;

    const AppState& state_;
    FifoReader fifo_;
    AudioMonitor monitor_;
    SegmentWriter segmentWriter_;

    mutable std::mutex stopLock_;
    bool stopRequested_ = false;
    std::uint64_t generation_ = 0;  // a thread from an earlier start sees a newer one and leaves

    std::unique_ptr<QThread> thread_;
    std::vector<std::unique_ptr<QThread>> abandoned_;  // outlived their stop; they end on their own
};
