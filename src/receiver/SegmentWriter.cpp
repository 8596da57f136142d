/*
 * Writes received PCM audio into numbered segment files in one folder, one file per track.
 * requestBoundary arms a cut that happens only once boundaryDelayBytes_ more bytes have been
 * written, and a closed file is handed with its track and lyrics to onClosed_. Track records are
 * written beside the open file as tracks become known, and a track noted while a cut is pending
 * goes to the file after it. Every member is guarded by lock_, so writes, cuts and closes from
 * different threads serialise.
 */
#include "receiver/SegmentWriter.h"

#include "core/Log.h"
#include "receiver/SegmentTrackRecord.h"
#include "platform/SystemError.h"

#include <QDir>

#include <algorithm>
#include <utility>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString segmentName(int index) {
    // Four digits, zero padded: index 7 gives "segment-0007.pcm"; past 9999 the name simply grows.
    return QStringLiteral("segment-%1.pcm").arg(index, 4, 10, QLatin1Char('0'));
}

// Appends all of `data`; a failure is ignored (the audio keeps its place in the stream either way).
void appendAll(int fd, const QByteArray& data) {
    const char* from = data.constData();
    std::size_t left = static_cast<std::size_t>(data.size());
    while (left > 0) {
        // write may take only part of the buffer, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, from, left);
        if (n < 0 && errno == EINTR) continue;
        // A zero or failed write ends the chunk; the remainder is lost.
        if (n <= 0) return;
        from += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

SegmentWriter::SegmentWriter(QString dir, std::int64_t boundaryDelayBytes)
    : dir_(std::move(dir)), boundaryDelayBytes_(boundaryDelayBytes) {}

// Closes the file without calling onClosed_, so a segment still open here is not handed on.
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

void SegmentWriter::openSegmentIfNeeded() {
    std::lock_guard guard(lock_);
    if (handle_ < 0) openSegmentLocked();
}

void SegmentWriter::write(const QByteArray& data) {
    std::lock_guard guard(lock_);
    if (handle_ < 0) {
        // After finish() writes are dropped; after endSession() or an earlier failed open a new
        // file is tried.
        if (!recording_) return;
        openSegmentLocked();  // the last attempt failed: try again rather than lose the whole run
        if (handle_ < 0) return;
    }
    appendAll(handle_, data);
    // The count grows by the whole chunk even when appendAll stopped early.
    bytesWritten_ += data.size();
    if (pendingRotateBytes_) {
        const std::int64_t remaining = *pendingRotateBytes_ - data.size();
        // Example: delay 1000, chunks of 600: after the first 400 remain, after the second -200,
        // so the cut falls at the end of that chunk, up to one chunk late.
        if (remaining <= 0) {
            pendingRotateBytes_.reset();
            rotateLocked();
        } else {
            pendingRotateBytes_ = remaining;
        }
    }
}

void SegmentWriter::requestBoundary(std::optional<TrackInfo> closedTrack, std::optional<QString> lyrics) {
    std::lock_guard guard(lock_);
    // A request while a cut is pending is ignored, its track and lyrics included.
    if (pendingRotateBytes_) return;
    pendingRotateBytes_ = boundaryDelayBytes_;
    // The closing track is recorded into the current file before the cut.
    keepTrackRecordLocked(closedTrack);
    nextTrack_.reset();
    pendingClosedTrack_ = std::move(closedTrack);
    pendingLyrics_ = std::move(lyrics);
}

void SegmentWriter::noteTrack(const std::optional<TrackInfo>& track) {
    std::lock_guard guard(lock_);
    // While a cut is pending the track belongs to the next segment and is recorded when that file
    // opens.
    if (pendingRotateBytes_)
        nextTrack_ = track;
    else
        keepTrackRecordLocked(track);
}

void SegmentWriter::keepTrackRecordLocked(const std::optional<TrackInfo>& track) {
    // recordedTrack_ changes only on a successful write, so a failed one is tried again at the
    // next call.
    if (handle_ < 0 || !track || recordedTrack_ == track) return;
    if (SegmentTrackRecord::write(currentPath_, *track)) recordedTrack_ = track;
}

void SegmentWriter::finish() { close(false); }

void SegmentWriter::endSession() { close(true); }

void SegmentWriter::close(bool keepRecording) {
    std::unique_lock guard(lock_);
    // endSession keeps recording true, so the next write opens a new file; finish sets it false
    // and drops writes.
    recording_ = keepRecording;
    if (handle_ < 0) {
        // Nothing was recorded (the file never opened): an armed cut must not carry into the next run.
        pendingRotateBytes_.reset();
        pendingClosedTrack_.reset();
        pendingLyrics_.reset();
        return;
    }
    ClosedSegment segment{currentPath_, std::nullopt, std::nullopt};
    // A pending cut's captured track and lyrics win over the providers' current ones.
    if (pendingRotateBytes_) {
        segment.track = std::move(pendingClosedTrack_);
        segment.lyrics = std::move(pendingLyrics_);
    } else {
        if (trackProvider_) segment.track = trackProvider_();
        if (lyricsProvider_) segment.lyrics = lyricsProvider_();
    }
    closeHandleLocked();
    currentPath_.clear();
    pendingRotateBytes_.reset();
    pendingClosedTrack_.reset();
    pendingLyrics_.reset();
    nextTrack_.reset();
    // The handler is copied and called after unlocking, so it may call back into the writer
    // without deadlocking on the non-recursive mutex.
    const ClosedHandler onClosed = onClosed_;
    guard.unlock();
    if (onClosed) onClosed(segment);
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
    // Example: index_ 3 and the folder's highest 7 give 8.
    int index = std::max(index_, highestNumberInFolderLocked()) + 1;
    for (;;) {
        const QString name = segmentName(index);
        const QString path = dir_ + QLatin1Char('/') + name;
        // O_EXCL makes the open fail with EEXIST instead of reusing an existing file.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            index_ = index;
            handle_ = fd;
            currentPath_ = path;
            openFailureReported_ = false;
            Log::info(QStringLiteral("开始录音段 ") + name);
            recordedTrack_.reset();
            keepTrackRecordLocked(std::exchange(nextTrack_, std::nullopt));
            return;
        }
        const int openError = errno;
        if (openError == EEXIST) {
            ++index;
            continue;
        }
        // openFailureReported_ is cleared by the next successful open.
        if (!openFailureReported_) {  // once per failure streak: the next chunks retry quietly
            openFailureReported_ = true;
            Log::error(QStringLiteral("无法创建录音段 ") + name + QStringLiteral(": ") +
                       platform::systemErrorText(openError));
        }
        return;
    }
}

void SegmentWriter::rotateLocked() {
    std::optional<TrackInfo> track = std::move(pendingClosedTrack_);
    std::optional<QString> lyrics = std::move(pendingLyrics_);
    pendingClosedTrack_.reset();
    pendingLyrics_.reset();
    closeHandleLocked();
    const QString path = currentPath_;
    currentPath_.clear();
    // Unlike close(), this calls onClosed_ while lock_ is held.
    if (!path.isEmpty() && onClosed_) onClosed_(ClosedSegment{path, std::move(track), std::move(lyrics)});
    // The new file records nextTrack_ as it opens.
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
        // Skips the 8 characters of "segment-" and the 4 of ".pcm": "segment-0012.pcm" gives 12; a
        // name that is not a number is ignored.
        const int number = QStringView(name).mid(8, name.size() - 12).toInt(&ok);
        if (ok && number > highest) highest = number;
    }
    return highest;
}
