#include "receiver/recording/RecordingChain.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "library/MusicLibrary.h"
#include "receiver/audio/StreamFormat.h"
#include "receiver/recording/SegmentEncodeJob.h"
#include "receiver/recording/SegmentTrackRecord.h"

#include <QDir>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Background work relative to the application, however nice it was started: encoding never delays the
// audio or the main thread.
constexpr int kEncodeNiceSteps = 10;
constexpr int kNicest = 19;

}  // namespace

RecordingChain::RecordingChain(const AppState& state, MusicLibrary& songs, StatePublish publish,
                               std::function<void()> onPendingChanged)
    : library_(state.outputDir()),
      songs_(songs),
      publish_(std::move(publish)),
      onPendingChanged_(std::move(onPendingChanged)),
      pipeline_(state) {
    const int encodeNice = std::min(::getpriority(PRIO_PROCESS, 0) + kEncodeNiceSteps, kNicest);
    encodeQueue_.async([encodeNice] { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), encodeNice); });
    wire();
}

void RecordingChain::wire() {
    // Every callback is owned by a member of this object, which stops them all before it goes.
    SegmentWriter& writer = pipeline_.segmentWriter();
    writer.setTrackProvider([this] { return detector_.current(); });
    writer.setLyricsProvider([this] {
        auto text = lyricsRecorder_.finish();
        lyricsRecorder_.reset();
        return text;
    });
    writer.setOnClosed([this](const SegmentWriter::ClosedSegment& segment) { encodeSegment(segment); });
    writer.setOnWriteError([this](const QString& fileName, const QString& reason) {
        publish_([fileName, reason](AppState& s) {
            s.setLastError(
                LocalizedText::fromKey(QStringLiteral("receiver.error.segment_write_failed"), {fileName, reason}));
        });
    });

    detector_.setOnBoundary([this](const std::optional<TrackInfo>& ended, std::optional<qint64> cutFrame) {
        auto text = lyricsRecorder_.finish();
        lyricsRecorder_.reset();
        pipeline_.segmentWriter().requestBoundary(ended, text, cutFrame);
    });
}

void RecordingChain::setOutputDir(const QString& dir) {
    if (library_.outputDir() != dir) library_.setOutputDir(dir);
}

// Segments in the folder when this process first starts the receiver were left by one that died (a
// crash, a kill, a power cut) before their songs were saved: they are saved now, under the track
// recorded beside them. Later starts find only this process's own segments, which are queued already.
bool RecordingChain::recoverLeftovers() {
    if (leftoversQueued_) return false;
    leftoversQueued_ = true;
    const QDir folder(AppPaths::segmentsDir());
    const QStringList names = folder.entryList({QStringLiteral("segment-*.pcm")}, QDir::Files, QDir::Name);
    if (names.isEmpty()) return false;
    // The recovered songs count as saved in this run: the count starts again before their jobs can
    // raise it, not when the start has ended.
    publish_([](AppState& s) { s.setSavedCount(0); });
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        Log::info(QStringLiteral("发现上次未保存的录音段: ") + name);
        encodeSegment({path, SegmentTrackRecord::read(path), std::nullopt});
    }
    return true;
}

void RecordingChain::start() {
    pipeline_.start();
    Log::info(QStringLiteral("音频管道已启动"));
    detector_.reset();
    lyricsRecorder_.reset();
    lyricsTime_ = 0;
}

void RecordingChain::stop() { pipeline_.stop(); }

void RecordingChain::handleReport(const NowPlayingInfo& info) {
    // A title line is timed on its track's own recording, whatever the sender's position says.
    if (info.elapsed)
        lyricsTime_ = info.trackFrame ? double(*info.positionFrame - *info.trackFrame) / StreamFormat::kSampleRate
                                      : *info.elapsed;
    detector_.handle(info);
    pipeline_.segmentWriter().noteTrack(detector_.current());
}

void RecordingChain::recordLine(const QString& text) { lyricsRecorder_.record(text, lyricsTime_.load()); }

// The sender has gone and all it sent has been read: its last track ends here, and whatever the next
// session plays starts a new track.
void RecordingChain::endSession() {
    pipeline_.endSession();
    detector_.reset();
}

// Audio thread (a cut, writer's lock held) or receiver queue (finish): only queues.
void RecordingChain::encodeSegment(const SegmentWriter::ClosedSegment& segment) {
    countPending(+1);
    const bool queued = encodeQueue_.async([this, segment] {
        if (SegmentEncodeJob::run(segment.pcmPath, segment.track, segment.lyrics, library_))
            publish_([&songs = songs_](AppState& s) {
                s.setSavedCount(s.savedCount() + 1);
                songs.rescan();
            });
        countPending(-1);
    });
    if (!queued) countPending(-1);
}

void RecordingChain::countPending(int change) {
    pendingEncodes_ += change;
    onPendingChanged_();
}
