/*
 * Watches the sender's now-playing reports and decides when one track has ended and the next has
 * begun. handle() compares each report with the current track under the lock. After releasing the
 * lock it calls onBoundary_ with the ended track and the cut frame, then onTrackStarted_ with the
 * new track. reset() forgets the current track, so the next report starts afresh.
 */
#include "receiver/recording/TrackBoundaryDetector.h"

#include "core/Log.h"
#include "receiver/metadata/SourceVolume.h"

#include <algorithm>
#include <cmath>

namespace {

TrackInfo trackFrom(const NowPlayingInfo& info) {
    const NowPlayingInfo::Names names = NowPlayingInfo::extractName(info.artist, info.title);
    TrackInfo track;
    track.artist = names.artist;
    track.title = names.title;
    track.album = info.album;
    track.duration = info.duration;
    track.artworkID = info.artworkID;
    track.artwork = info.artwork;
    return track;
}

QString numberOrNil(std::optional<double> value) { return value ? shortestDecimal(*value) : QStringLiteral("nil"); }

}  // namespace

void TrackBoundaryDetector::handle(const NowPlayingInfo& info) {
    std::optional<TrackInfo> ended;
    std::optional<TrackInfo> started;
    std::optional<qint64> cutFrame;
    {
        std::lock_guard guard(lock_);
        if (!current_) {
            current_ = trackFrom(info);
            maxElapsed_ = info.elapsed;
            trackFrame_ = info.trackFrame;
            Log::info(QStringLiteral("曲目开始: ") + current_->artist + QStringLiteral(" - ") + current_->title +
                      QStringLiteral(" | 专辑=") + current_->album + QStringLiteral(" 时长=") +
                      numberOrNil(info.duration));
            started = current_;
        } else {
            // When both the report and the stored track carry a frame, only a change of frame
            // counts; the duration and elapsed checks apply only without one.
            const bool framed = info.trackFrame && trackFrame_;
            const bool lengthChanged = !framed && info.duration && current_->duration &&
                                       std::fabs(*info.duration - *current_->duration) > durationTolerance;
            // Compared with the highest elapsed time seen: with 200 s seen, a report at 3 s cuts
            // whenever 3 < 200 − jumpBackThreshold.
            const bool jumpedBack = !framed && info.elapsed && maxElapsed_ &&
                                    *info.elapsed < *maxElapsed_ - jumpBackThreshold;
            const bool movedOn = framed && *info.trackFrame != *trackFrame_;
            if (lengthChanged || jumpedBack || movedOn) {
                // cutFrame stays empty when the report carries no frame, as in a cut made by a
                // change of length or a jump back.
                cutFrame = info.trackFrame;
                trackFrame_ = info.trackFrame;
                ended = current_;
                const std::optional<double> endedElapsed = maxElapsed_;
                current_ = trackFrom(info);
                maxElapsed_ = info.elapsed;
                Log::info(QStringLiteral("★ 切曲: 「") + ended->displayName() + QStringLiteral("」 -> 「") +
                          current_->displayName() + QStringLiteral("」 | 进度 ") + numberOrNil(endedElapsed) +
                          QStringLiteral("->") + numberOrNil(info.elapsed) + QStringLiteral(" 时长 ") +
                          numberOrNil(ended->duration) + QStringLiteral("->") + numberOrNil(info.duration));
                started = current_;
            } else {
                // Same track: the report is merged into the current track, the elapsed maximum
                // only grows, and a frame is adopted if none was known.
                info.merge(*current_);
                if (info.elapsed) maxElapsed_ = std::max(maxElapsed_.value_or(0.0), *info.elapsed);
                if (!trackFrame_) trackFrame_ = info.trackFrame;
            }
        }
    }
    // The callbacks run outside the lock, so they may call current() without deadlocking.
    if (ended && onBoundary_) onBoundary_(ended, cutFrame);
    if (started && onTrackStarted_) onTrackStarted_(*started);
}

std::optional<TrackInfo> TrackBoundaryDetector::current() const {
    std::lock_guard guard(lock_);
    return current_;
}

void TrackBoundaryDetector::reset() {
    std::lock_guard guard(lock_);
    current_.reset();
    maxElapsed_.reset();
    trackFrame_.reset();
}
