#pragma once

#include "library/TrackInfo.h"
#include "receiver/metadata/NowPlayingInfo.h"

#include <functional>
#include <mutex>
#include <optional>

// Keeps the track playing now and tells, for every now-playing report of the sender, whether a new
// track has begun. Where our receiver program tells the frame of the audio pipe where each report's
// track begins, it has decided that from the sender's clock: another frame is another track, and the
// cut goes there. Otherwise titles and identifiers arrive late or in pieces, so the decision rests on
// two signals that change reliably with the song: its length, and a jump back of the playing position.
//
// The callbacks run after the detector's lock is released (on the reporting thread), the ended
// track's first, so they may take the segment writer's or the lyrics recorder's lock.
class TrackBoundaryDetector {
public:
    static constexpr double durationTolerance = 0.5;  // seconds
    static constexpr double jumpBackThreshold = 3.0;  // seconds

    // `cutFrame`: the frame of the audio pipe where the new track begins, when it is known.
    using BoundaryHandler = std::function<void(const std::optional<TrackInfo>& ended, std::optional<qint64> cutFrame)>;
    using TrackStartedHandler = std::function<void(const TrackInfo& started)>;

    // Installed once by the receiver's wiring, before any report.
    void setOnBoundary(BoundaryHandler handler) { onBoundary_ = std::move(handler); }
    void setOnTrackStarted(TrackStartedHandler handler) { onTrackStarted_ = std::move(handler); }

    // One accepted now-playing report (metadata thread).
    void handle(const NowPlayingInfo& info);

    // The track playing now, copied under the lock.
    std::optional<TrackInfo> current() const;

    // Back to no track (at every receiver start).
    void reset();

private:
    BoundaryHandler onBoundary_;
    TrackStartedHandler onTrackStarted_;

    mutable std::mutex lock_;
    std::optional<TrackInfo> current_;
    std::optional<double> maxElapsed_;
    std::optional<qint64> trackFrame_;  // where the current track begins in the audio pipe
};
