#pragma once

#include "library/TrackInfo.h"
#include "receiver/audio/StreamFormat.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// Cuts the endless PCM stream into one raw file per track ("segment-0001.pcm", ...) in the segments
// folder. A track boundary closes the current file one second of audio later, so the sender's late
// report never cuts off the end of the old track; each closed file goes to `onClosed` with its track
// and lyrics.
//
// Lock order: this writer's lock first. finish(), endSession(), and write() when a write fails or
// works again, ask the providers with it held, so they may take the detector's or the lyrics recorder's lock, and
// nothing holding those may call into the writer.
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
    using WriteErrorHandler = std::function<void(const QString& fileName, const QString& reason)>;

    explicit SegmentWriter(QString dir, std::int64_t boundaryDelayBytes = StreamFormat::kBytesPerSecond);
    ~SegmentWriter();

    SegmentWriter(const SegmentWriter&) = delete;
    SegmentWriter& operator=(const SegmentWriter&) = delete;

    // Installed once by the receiver's wiring. `onClosed` is called with the writer's lock held when a
    // cut happens (audio thread), so it must only queue work and take no lock.
    void setOnClosed(ClosedHandler handler);
    void setTrackProvider(TrackProvider provider);
    void setLyricsProvider(LyricsProvider provider);
    // Told once per streak of failed writes (a full disk), with the writer's lock held on the audio
    // thread: it must only queue work and take no lock.
    void setOnWriteError(WriteErrorHandler handler);

    // A connection of the audio pipe begins: opens a segment unless one is open already, and counts
    // the stream's frames from 0 again.
    void openSegmentIfNeeded();

    // Appends whole frames to the current segment; dropped while no recording runs. A chunk that cannot
    // be written whole is taken back out of the file and not counted. The part of the segment written
    // before the failure is closed as at finish() and handed over as soon as writing works again, or at
    // the next cut or finish(); the recording goes on in a new segment.
    void write(const QByteArray& data);

    // Arms a cut for the track that ended and its lyrics: at the frame `atFrame` of the stream where
    // the next track begins; without a frame, one second of audio ahead. The cut falls exactly there,
    // inside a chunk if need be; when the stream is past that frame already, the audio of the current
    // segment from that frame on moves into the next one (or, before the segment began, it cuts now). Ignored, track and lyrics
    // included, while a cut is armed.
    void requestBoundary(std::optional<TrackInfo> closedTrack, std::optional<QString> lyrics,
                         std::optional<std::int64_t> atFrame = std::nullopt);

    // The track playing now, after each report of the sender. Its record is kept beside the segment it
    // belongs to (the open one, or the next one while a cut is armed), so that a segment left behind by
    // a crash can still be saved under its track. The encode job removes the record with the segment.
    void noteTrack(const std::optional<TrackInfo>& track);

    // Closes the current segment and hands it over; the recording ends until openSegmentIfNeeded().
    void finish();

    // The sender's session ended after the first `afterStreamBytes` bytes of the stream: the segment
    // closes like at finish() once they have been written (at once if they have), and the audio after
    // them starts a new one, so that two sessions never share a file. The session's end may be known
    // while its last audio is still on its way to write().
    void endSession(std::int64_t afterStreamBytes = 0);

    // Bytes that reached the segment files since the last reset.
    std::int64_t bytesWritten() const;
    // Bytes of the stream handed to write() since the connection began, recorded or not.
    std::int64_t streamBytes() const;
    void resetBytesWritten();

private:
    void close(bool keepRecording);
    std::vector<ClosedSegment> closeLocked(bool keepRecording);
    void endSessionLocked();
    void writeLocked(const QByteArray& data);
    void openSegmentLocked();
    void rotateLocked();
    void appendLocked(const QByteArray& data);
    bool moveTailLocked(std::int64_t tailBytes, std::optional<TrackInfo>& closedTrack, std::optional<QString>& lyrics);
    void closeHandleLocked();
    void writeFailedLocked(int error);
    ClosedSegment closeAsFinishedLocked();
    void handOverInterruptedLocked();
    void keepTrackRecordLocked(const std::optional<TrackInfo>& track);
    int highestNumberInFolderLocked() const;

    const QString dir_;
    const std::int64_t boundaryDelayBytes_;

    mutable std::mutex lock_;
    ClosedHandler onClosed_;
    TrackProvider trackProvider_;
    LyricsProvider lyricsProvider_;
    WriteErrorHandler onWriteError_;
    int handle_ = -1;
    QString currentPath_;
    bool recording_ = false;  // a segment should be open: set at a connection, cleared by finish()
    bool openFailureReported_ = false;
    int index_ = 0;  // number of the last segment opened
    std::optional<std::int64_t> pendingRotateBytes_;
    // The sender's session ended at this stream position, with the track and lyrics it ended with.
    struct SessionEnd {
        std::int64_t bytes;
        std::optional<TrackInfo> track;
        std::optional<QString> lyrics;
    };
    std::optional<SessionEnd> sessionEnd_;
    std::optional<TrackInfo> pendingClosedTrack_;
    std::optional<QString> pendingLyrics_;
    std::optional<TrackInfo> recordedTrack_;  // the record beside the open segment
    std::optional<TrackInfo> nextTrack_;      // the record for the segment after the armed cut
    std::int64_t bytesWritten_ = 0;
    std::int64_t streamBytes_ = 0;
    std::int64_t segmentBytes_ = 0;             // in the current segment file
    bool writeFailing_ = false;                 // the last write failed
    std::optional<ClosedSegment> interrupted_;  // cut short by a failed write, waiting to be handed over
};
