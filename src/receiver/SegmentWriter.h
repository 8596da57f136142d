#pragma once

#include "library/TrackInfo.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

// Cuts the endless PCM stream into one raw file per track ("segment-0001.pcm", ...) in the segments
// folder. A track boundary closes the current file one second of audio later, so the sender's late
// report never cuts off the end of the old track; each closed file goes to `onClosed` with its track
// and lyrics.
//
// Lock order: this writer's lock first. finish() asks the providers with it held, so they may take
// the detector's or the lyrics recorder's lock, and nothing holding those may call into the writer.
class SegmentWriter {
public:
    struct ClosedSegment {
        QString pcmPath;  // path of the closed segment file
        std::optional<TrackInfo> track;
        std::optional<QString> lyrics;  // LRC text
    };
    using ClosedHandler = std::function<void(const ClosedSegment&)>;
    using TrackProvider = std::function<std::optional<TrackInfo>()>;
    using LyricsProvider = std::function<std::optional<QString>()>;

    static constexpr std::int64_t kBytesPerSecond = 352'800;

    explicit SegmentWriter(QString dir, std::int64_t boundaryDelayBytes = kBytesPerSecond);
    ~SegmentWriter();

    SegmentWriter(const SegmentWriter&) = delete;
    SegmentWriter& operator=(const SegmentWriter&) = delete;

    // Installed once by the receiver's wiring. `onClosed` is called with the writer's lock held when a
    // cut happens (audio thread), so it must only queue work and take no lock.
    void setOnClosed(ClosedHandler handler);
    void setTrackProvider(TrackProvider provider);
    void setLyricsProvider(LyricsProvider provider);

    // A connection of the audio pipe begins: opens a segment unless one is open already.
    void openSegmentIfNeeded();

    // Appends whole frames to the current segment; dropped while no recording runs.
    void write(const QByteArray& data);

    // Arms a cut one second of audio ahead, for the track that ended and its lyrics. Ignored, track and
    // lyrics included, while a cut is armed.
    void requestBoundary(std::optional<TrackInfo> closedTrack, std::optional<QString> lyrics);

    // Closes the current segment and hands it over; the recording ends until openSegmentIfNeeded().
    void finish();

    std::int64_t bytesWritten() const;
    void resetBytesWritten();

private:
    void openSegmentLocked();
    void rotateLocked();
    void closeHandleLocked();
    int highestNumberInFolderLocked() const;

    const QString dir_;
    const std::int64_t boundaryDelayBytes_;

    mutable std::mutex lock_;
    ClosedHandler onClosed_;
    TrackProvider trackProvider_;
    LyricsProvider lyricsProvider_;
    int handle_ = -1;
    QString currentPath_;
    bool recording_ = false;  // a segment should be open: set at a connection, cleared by finish()
    bool openFailureReported_ = false;
    int index_ = 0;           // number of the last segment opened
    std::optional<std::int64_t> pendingRotateBytes_;
    std::optional<TrackInfo> pendingClosedTrack_;
    std::optional<QString> pendingLyrics_;
    std::int64_t bytesWritten_ = 0;
};
