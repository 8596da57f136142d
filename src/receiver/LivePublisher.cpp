/*
 * Fills AppState with what the record screen shows of the received track. Reports from the
 * metadata thread store a position, its byte anchor and its floor together under elapsedLock_, and
 * each metadata change is handed to the main thread through publish_. A main-thread timer then
 * combines these with the writer's byte counts and the detector's current track on every tick. The
 * atomic statsActive_ decides whether the timer runs and whether a tick does anything.
 */
#include "receiver/LivePublisher.h"

#include "core/AppState.h"
#include "platform/MainThread.h"
#include "receiver/LivePosition.h"
#include "receiver/audio/StreamFormat.h"
#include "receiver/recording/LyricsRecorder.h"
#include "receiver/recording/SegmentWriter.h"
#include "receiver/recording/TrackBoundaryDetector.h"

#include <QPointer>

namespace {

// Four ticks a second.
constexpr int kStatsPeriodMs = 250;

}  // namespace

LivePublisher::LivePublisher(AppState& state, StatePublish publish, const SegmentWriter& writer,
                             const TrackBoundaryDetector& detector, LyricsRecorder& lyrics)
    : state_(state), publish_(std::move(publish)), writer_(writer), detector_(detector), lyrics_(lyrics) {
    statsTimer_.setInterval(kStatsPeriodMs);
    // The timer is the connection's context, so the slot goes when the timer does.
    QObject::connect(&statsTimer_, &QTimer::timeout, &statsTimer_, [this] { tick(); });
}

void LivePublisher::clearFields(AppState& s) {
    s.setCurrentTrackName({});
    s.setCurrentTrackArtist({});
    s.setCurrentTrackTitle({});
    s.setCurrentTrackAlbum({});
    s.setCurrentTrackArtwork(std::nullopt);
    s.setCurrentTrackLyrics(std::nullopt);
    s.setCurrentTrackElapsed(0);
    s.setCurrentTrackDuration(0);
    s.setRecordedSeconds(0);
    s.setRemoteControlReady(false);
}

void LivePublisher::resetPosition() {
    std::lock_guard guard(elapsedLock_);
    currentElapsed_ = 0;
    elapsedAnchorBytes_ = 0;
    earliestElapsed_ = 0;
}

// A report without a position leaves the previous position, anchor and floor as they were.
void LivePublisher::noteReport(const NowPlayingInfo& info) {
    if (!info.elapsed) return;
    // The stream position is read before elapsedLock_ is taken, so the writer's lock is never held
    // inside it.
    const std::int64_t anchor = LivePosition::anchorBytes(info.positionFrame, writer_.streamBytes());
    std::lock_guard guard(elapsedLock_);
    currentElapsed_ = *info.elapsed;
    elapsedAnchorBytes_ = anchor;
    earliestElapsed_ = LivePosition::earliest(*info.elapsed, info.trackFrame, info.positionFrame);
}

// The track is captured by value because the change runs later on the main thread; cover and
// lyrics are cleared so the previous track's do not linger.
void LivePublisher::showTrackStarted(const TrackInfo& track) {
    publish_([track](AppState& s) {
        s.setCurrentTrackName(track.displayName());
        s.setCurrentTrackArtist(track.artist);
        s.setCurrentTrackTitle(track.title);
        s.setCurrentTrackAlbum(track.album);
        s.setCurrentTrackArtwork(std::nullopt);
        s.setCurrentTrackLyrics(std::nullopt);
    });
}

// Without a current track nothing is published.
void LivePublisher::publishMetadata() {
    const auto track = detector_.current();
    if (!track) return;
    const auto lyrics = lyrics_.snapshot();
    publish_([track = *track, lyrics](AppState& s) {
        // Each field is compared first, so a setter runs only for a value that differs.
        if (s.currentTrackName() != track.displayName()) s.setCurrentTrackName(track.displayName());
        if (s.currentTrackArtist() != track.artist) s.setCurrentTrackArtist(track.artist);
        if (s.currentTrackTitle() != track.title) s.setCurrentTrackTitle(track.title);
        if (s.currentTrackAlbum() != track.album) s.setCurrentTrackAlbum(track.album);
        // A cover already shown stays for the rest of the track.
        if (!s.currentTrackArtwork() && track.artwork) s.setCurrentTrackArtwork(track.artwork);

        const std::optional<Lyrics>& shown = s.currentTrackLyrics();
        // Lyrics count as unchanged when both are absent, or when both have the same number of
        // lines and the same last line; 3 shown lines against 4 recorded are replaced.
        bool same = !shown && !lyrics;
        if (shown && lyrics) {
            same = shown->lines.size() == lyrics->lines.size() &&
                   (shown->lines.isEmpty() || shown->lines.last().text == lyrics->lines.last().text);
        }
        if (!same) s.setCurrentTrackLyrics(lyrics);
    });
}

// The timer lives on the main thread; the queue only flips the flag that every tick checks, so no tick
// runs once the stop has passed its second step.
void LivePublisher::startTimer() {
    // The flag is set before posting, so whichever of start and stop was called last decides: a
    // start whose lambda runs after a later stop finds the flag false and leaves the timer
    // stopped.
    statsActive_ = true;
    platform::onMainThread(QPointer<QTimer>(&statsTimer_), [this] {
        if (statsActive_) statsTimer_.start();
    });
}

void LivePublisher::stopTimer() {
    statsActive_ = false;
    platform::onMainThread(QPointer<QTimer>(&statsTimer_), [this] {
        if (!statsActive_) statsTimer_.stop();
    });
}

void LivePublisher::tick() {
    // A tick already queued when stopTimer() flipped the flag returns without touching the state.
    if (!statsActive_) return;
    // Recorded seconds are the bytes written divided by StreamFormat::kBytesPerSecond.
    state_.setRecordedSeconds(static_cast<double>(writer_.bytesWritten()) / double(StreamFormat::kBytesPerSecond));
    state_.setCurrentTrackElapsed(liveElapsed());
    const auto track = detector_.current();
    // 0 stands for an unknown duration.
    state_.setCurrentTrackDuration(track && track->duration ? *track->duration : 0.0);
}

double LivePublisher::liveElapsed() {
    const std::int64_t bytes = writer_.streamBytes();
    double reported = 0;
    double earliest = 0;
    std::int64_t anchor = 0;
    {
        // The three fields are copied under one lock so a report arriving meanwhile is never half
        // mixed in.
        std::lock_guard guard(elapsedLock_);
        reported = currentElapsed_;
        anchor = elapsedAnchorBytes_;
        earliest = earliestElapsed_;
    }
    const auto track = detector_.current();
    return LivePosition::at(reported, bytes, anchor, track ? track->duration : std::nullopt, earliest);
}
