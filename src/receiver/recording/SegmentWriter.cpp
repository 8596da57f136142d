#include "receiver/recording/SegmentWriter.h"

#include "core/Log.h"
#include "core/LogTexts.h"
#include "platform/SystemError.h"
#include "receiver/recording/SegmentTrackRecord.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

QString segmentName(int index) { return QStringLiteral("segment-%1.pcm").arg(index, 4, 10, QLatin1Char('0')); }

// Appends all of `data`; 0 on success, else the error number (some bytes may have been written).
int appendAll(int fd, const QByteArray& data) {
    const char* from = data.constData();
    std::size_t left = static_cast<std::size_t>(data.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, from, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        from += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

SegmentWriter::SegmentWriter(QString dir, std::int64_t boundaryDelayBytes)
    : dir_(std::move(dir)), boundaryDelayBytes_(boundaryDelayBytes) {}

SegmentWriter::~SegmentWriter() {
    std::lock_guard guard(lock_);
    closeHandleLocked();
}

void SegmentWriter::setOnClosed(ClosedHandler handler) {
    std::lock_guard guard(lock_);
    onClosed_ = std::move(handler);
}

void SegmentWriter::setTrackProvider(TrackProvider provider) {
    std::lock_guard guard(lock_);
    trackProvider_ = std::move(provider);
}

void SegmentWriter::setLyricsProvider(LyricsProvider provider) {
    std::lock_guard guard(lock_);
    lyricsProvider_ = std::move(provider);
}

void SegmentWriter::setOnWriteError(WriteErrorHandler handler) {
    std::lock_guard guard(lock_);
    onWriteError_ = std::move(handler);
}

void SegmentWriter::openSegmentIfNeeded() {
    std::lock_guard guard(lock_);
    if (sessionEnd_) endSessionLocked();  // the last connection ended before its session's last audio came
    streamBytes_ = 0;
    if (handle_ < 0) openSegmentLocked();
}

void SegmentWriter::write(const QByteArray& data) {
    std::lock_guard guard(lock_);
    if (!sessionEnd_ || sessionEnd_->bytes - streamBytes_ > data.size()) {
        writeLocked(data);
        return;
    }
    // The sender's session ended inside this chunk: the part before is its last audio.
    const auto before = static_cast<qsizetype>(std::max<std::int64_t>(0, sessionEnd_->bytes - streamBytes_));
    if (before > 0) writeLocked(data.first(before));
    endSessionLocked();
    if (before < data.size()) writeLocked(data.sliced(before));
}

void SegmentWriter::writeLocked(const QByteArray& data) {
    streamBytes_ += data.size();
    if (!pendingRotateBytes_ || *pendingRotateBytes_ > data.size()) {
        if (pendingRotateBytes_) *pendingRotateBytes_ -= data.size();
        appendLocked(data);
        return;
    }
    // The armed cut falls in this chunk: the part before it closes the segment.
    const std::int64_t before = *pendingRotateBytes_;
    if (before > 0) appendLocked(data.first(before));
    if (pendingRotateBytes_) {  // a failed write closes the segment with the cut's track itself
        pendingRotateBytes_.reset();
        rotateLocked();
    }
    if (before < data.size()) appendLocked(data.sliced(before));
}

void SegmentWriter::appendLocked(const QByteArray& data) {
    if (handle_ < 0) {
        if (!recording_) return;
        openSegmentLocked();  // the last attempt failed: try again rather than lose the whole run
        if (handle_ < 0) return;
    }
    if (const int error = appendAll(handle_, data)) {
        writeFailedLocked(error);
        return;
    }
    bytesWritten_ += data.size();
    segmentBytes_ += data.size();
    if (writeFailing_) {
        writeFailing_ = false;
        Log::info(LogText::segmentWriteResumed + QFileInfo(currentPath_).fileName());
        // The record of a segment opened while the disk was full could not be written then.
        if (!recordedTrack_ && trackProvider_) keepTrackRecordLocked(trackProvider_());
        handOverInterruptedLocked();
    }
}

void SegmentWriter::requestBoundary(std::optional<TrackInfo> closedTrack, std::optional<QString> lyrics,
                                    std::optional<std::int64_t> atFrame) {
    std::lock_guard guard(lock_);
    if (pendingRotateBytes_) return;
    const std::int64_t at = atFrame ? *atFrame * StreamFormat::kBytesPerFrame : 0;
    if (atFrame && at < streamBytes_) {
        // The current segment began after the frame: it holds the new track's audio only.
        if (handle_ >= 0 && !writeFailing_ && streamBytes_ - at > segmentBytes_ && segmentBytes_ > 0) return;
        if (moveTailLocked(streamBytes_ - at, closedTrack, lyrics)) return;
    }
    pendingRotateBytes_ = atFrame ? std::max<std::int64_t>(0, at - streamBytes_) : boundaryDelayBytes_;
    keepTrackRecordLocked(closedTrack);
    nextTrack_.reset();
    pendingClosedTrack_ = std::move(closedTrack);
    pendingLyrics_ = std::move(lyrics);
}

// A cut that comes after its frame (a report held up behind a large cover): the audio the current
// segment holds from that frame on moves into the next segment, so the cut still falls on it.
bool SegmentWriter::moveTailLocked(std::int64_t tailBytes, std::optional<TrackInfo>& closedTrack,
                                   std::optional<QString>& lyrics) {
    if (handle_ < 0 || writeFailing_ || tailBytes > segmentBytes_) return false;
    QByteArray tail(static_cast<qsizetype>(tailBytes), Qt::Uninitialized);
    const std::int64_t from = segmentBytes_ - tailBytes;
    if (::pread(handle_, tail.data(), static_cast<std::size_t>(tailBytes), from) != tailBytes) return false;
    if (::ftruncate(handle_, from) != 0 || ::lseek(handle_, from, SEEK_SET) < 0) return false;
    segmentBytes_ = from;
    bytesWritten_ -= tailBytes;
    keepTrackRecordLocked(closedTrack);
    nextTrack_.reset();
    pendingClosedTrack_ = std::move(closedTrack);
    pendingLyrics_ = std::move(lyrics);
    rotateLocked();
    if (tailBytes > 0) appendLocked(tail);
    return true;
}

void SegmentWriter::noteTrack(const std::optional<TrackInfo>& track) {
    std::lock_guard guard(lock_);
    if (pendingRotateBytes_)
        nextTrack_ = track;
    else
        keepTrackRecordLocked(track);
}

void SegmentWriter::keepTrackRecordLocked(const std::optional<TrackInfo>& track) {
    if (handle_ < 0 || !track || recordedTrack_ == track) return;
    if (SegmentTrackRecord::write(currentPath_, *track)) recordedTrack_ = track;
}

void SegmentWriter::finish() { close(false); }

void SegmentWriter::endSession(std::int64_t afterStreamBytes) {
    {
        std::lock_guard guard(lock_);
        const std::int64_t end = afterStreamBytes - afterStreamBytes % StreamFormat::kBytesPerFrame;
        if (end > streamBytes_ && handle_ >= 0) {
            // The segment closes with what the sender played last, not what is known when it closes.
            SessionEnd ending{end, std::nullopt, std::nullopt};
            if (!pendingRotateBytes_) {
                if (trackProvider_) ending.track = trackProvider_();
                if (lyricsProvider_) ending.lyrics = lyricsProvider_();
            }
            sessionEnd_ = std::move(ending);
            return;
        }
    }
    close(true);
}

// On the audio thread, which may hand segments over with the lock held.
void SegmentWriter::endSessionLocked() {
    for (const auto& segment : closeLocked(true))
        if (onClosed_) onClosed_(segment);
}

void SegmentWriter::close(bool keepRecording) {
    std::unique_lock guard(lock_);
    const std::vector<ClosedSegment> closed = closeLocked(keepRecording);
    const ClosedHandler onClosed = onClosed_;
    guard.unlock();
    if (onClosed)
        for (const auto& segment : closed) onClosed(segment);
}

// The segments to hand over, the one a failed write cut short first.
std::vector<SegmentWriter::ClosedSegment> SegmentWriter::closeLocked(bool keepRecording) {
    recording_ = keepRecording;
    writeFailing_ = false;
    std::optional<ClosedSegment> interrupted = std::move(interrupted_);
    interrupted_.reset();
    std::optional<ClosedSegment> segment;
    if (handle_ >= 0) {
        segment = closeAsFinishedLocked();
    } else {
        // Nothing was recorded (the file never opened): an armed cut must not carry into the next run.
        pendingRotateBytes_.reset();
        pendingClosedTrack_.reset();
        pendingLyrics_.reset();
    }
    nextTrack_.reset();
    sessionEnd_.reset();
    std::vector<ClosedSegment> closed;
    if (interrupted) closed.push_back(std::move(*interrupted));
    if (segment) closed.push_back(std::move(*segment));
    return closed;
}

// Closes the current segment with the captured track and lyrics of an armed cut, or else those the
// providers give now.
SegmentWriter::ClosedSegment SegmentWriter::closeAsFinishedLocked() {
    ClosedSegment segment{currentPath_, std::nullopt, std::nullopt};
    if (pendingRotateBytes_) {
        segment.track = std::move(pendingClosedTrack_);
        segment.lyrics = std::move(pendingLyrics_);
    } else if (sessionEnd_) {
        segment.track = std::move(sessionEnd_->track);
        segment.lyrics = std::move(sessionEnd_->lyrics);
    } else {
        if (trackProvider_) segment.track = trackProvider_();
        if (lyricsProvider_) segment.lyrics = lyricsProvider_();
    }
    closeHandleLocked();
    currentPath_.clear();
    pendingRotateBytes_.reset();
    pendingClosedTrack_.reset();
    pendingLyrics_.reset();
    return segment;
}

// The file keeps only whole chunks, and the count only what the file holds, so the shown recorded time
// and the encoded song agree. What was written is a recording of its own: the rest of the stream goes
// into a new segment once there is room again.
void SegmentWriter::writeFailedLocked(int error) {
    if (::ftruncate(handle_, segmentBytes_) != 0 || ::lseek(handle_, segmentBytes_, SEEK_SET) < 0) {
        // The file cannot even be put back: close it as it is rather than write after a hole.
        segmentBytes_ = std::max<std::int64_t>(segmentBytes_, 1);
    }
    const QString name = QFileInfo(currentPath_).fileName();
    if (!writeFailing_) {
        writeFailing_ = true;
        const QString reason = platform::systemErrorText(error);
        Log::error(LogText::segmentWriteFailed + name + QStringLiteral(": ") + reason);
        if (onWriteError_) onWriteError_(name, reason);
    }
    if (segmentBytes_ == 0) return;  // an empty segment waits for the room to come back
    handOverInterruptedLocked();
    interrupted_ = closeAsFinishedLocked();
    openSegmentLocked();
}

void SegmentWriter::handOverInterruptedLocked() {
    if (!interrupted_) return;
    const ClosedSegment segment = std::move(*interrupted_);
    interrupted_.reset();
    if (onClosed_) onClosed_(segment);
}

std::int64_t SegmentWriter::streamBytes() const {
    std::lock_guard guard(lock_);
    return streamBytes_;
}

std::int64_t SegmentWriter::bytesWritten() const {
    std::lock_guard guard(lock_);
    return bytesWritten_;
}

void SegmentWriter::resetBytesWritten() {
    std::lock_guard guard(lock_);
    bytesWritten_ = 0;
}

// Numbers continue past every segment already in the folder, and an existing file is never
// replaced: a segment left behind by an earlier run may still hold a track nobody encoded.
void SegmentWriter::openSegmentLocked() {
    recording_ = true;
    int index = std::max(index_, highestNumberInFolderLocked()) + 1;
    for (;;) {
        const QString name = segmentName(index);
        const QString path = dir_ + QLatin1Char('/') + name;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            index_ = index;
            handle_ = fd;
            currentPath_ = path;
            segmentBytes_ = 0;
            openFailureReported_ = false;
            Log::info(LogText::segmentStarted + name);
            recordedTrack_.reset();
            keepTrackRecordLocked(std::exchange(nextTrack_, std::nullopt));
            return;
        }
        const int openError = errno;
        if (openError == EEXIST) {
            ++index;
            continue;
        }
        if (!openFailureReported_) {  // once per failure streak: the next chunks retry quietly
            openFailureReported_ = true;
            Log::error(LogText::segmentCreateFailed + name + QStringLiteral(": ") +
                       platform::systemErrorText(openError));
        }
        return;
    }
}

void SegmentWriter::rotateLocked() {
    handOverInterruptedLocked();
    std::optional<TrackInfo> track = std::move(pendingClosedTrack_);
    std::optional<QString> lyrics = std::move(pendingLyrics_);
    pendingClosedTrack_.reset();
    pendingLyrics_.reset();
    closeHandleLocked();
    const QString path = currentPath_;
    currentPath_.clear();
    if (!path.isEmpty() && onClosed_) onClosed_(ClosedSegment{path, std::move(track), std::move(lyrics)});
    openSegmentLocked();
}

void SegmentWriter::closeHandleLocked() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
}

// The highest N of the "segment-N.pcm" files in the folder, 0 when there is none.
int SegmentWriter::highestNumberInFolderLocked() const {
    int highest = 0;
    const QStringList names = QDir(dir_).entryList({QStringLiteral("segment-*.pcm")}, QDir::Files | QDir::System);
    for (const QString& name : names) {
        bool ok = false;
        const int number = QStringView(name).mid(8, name.size() - 12).toInt(&ok);
        if (ok && number > highest) highest = number;
    }
    return highest;
}
