/*
 * Runs the audio thread. start() bumps a generation under stopLock_ and launches a new QThread
 * running run(). run() opens the FIFO, aligns what it reads to frames, and feeds each batch to the
 * segment writer and the monitor. stop() raises the flag, closes the FIFO to wake a blocked read,
 * waits a bounded time, then finishes the segment and pauses the monitor. A thread that outlives
 * that wait is kept in abandoned_, and the destructor waits for it.
 */
#include "receiver/audio/AudioPipeline.h"

#include "core/AppPaths.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "core/LogTexts.h"
#include "platform/ThreadName.h"
#include "receiver/audio/FrameAligner.h"
#include "receiver/audio/StreamFormat.h"

#include <QDeadlineTimer>

#include <thread>

using namespace std::chrono_literals;

namespace {

// open() gives up after this long, so the loop rechecks stopRequested() about every second,
// counting the pause after a failure.
constexpr auto kOpenTimeout = 500ms;
constexpr auto kPauseAfterFailedOpen = 500ms;
constexpr auto kPauseAfterStreamEnd = 200ms;
constexpr auto kJoinLimit = 3s;
constexpr uint kStackBytes = 1'048'576;

}  // namespace

AudioPipeline::AudioPipeline(const AppState& state)
    : state_(state),
      fifo_(AppPaths::audioFIFO()),
      monitor_(StreamFormat::kSampleRate, StreamFormat::kChannels),
      segmentWriter_(AppPaths::segmentsDir(), StreamFormat::kBytesPerSecond) {}

AudioPipeline::~AudioPipeline() {
    stop();
    // The thread bodies use this object: none may outlive it.
    if (thread_) thread_->wait();
    // This covers threads stop() abandoned moments ago as well; here they are waited for without a
    // limit.
    for (auto& thread : abandoned_) thread->wait();
}

void AudioPipeline::start() {
    std::uint64_t generation;
    {
        std::lock_guard guard(stopLock_);
        // Both change under one lock. A thread from an earlier start sees the generation differ
        // and leaves, even though the stop flag is now cleared.
        stopRequested_ = false;
        generation = ++generation_;
    }
    segmentWriter_.resetBytesWritten();

    // Finished leftovers are dropped first, so the list does not grow across restarts.
    std::erase_if(abandoned_, [](const std::unique_ptr<QThread>& thread) { return thread->isFinished(); });
    // A thread still running from an earlier start is moved aside rather than destroyed, so its
    // QThread object lives until its body returns.
    if (thread_ && !thread_->isFinished()) abandoned_.push_back(std::move(thread_));
    thread_.reset(QThread::create([this, generation] { run(generation); }));
    thread_->setStackSize(kStackBytes);
    thread_->start();
}

void AudioPipeline::stop() {
    {
        std::lock_guard guard(stopLock_);
        stopRequested_ = true;
    }
    fifo_.close();  // a waiting open() or readChunk() returns within about 100 ms
    if (thread_) {
        // After a timeout the thread is parked for the destructor, and this stop goes on without
        // it.
        if (!thread_->wait(QDeadlineTimer(kJoinLimit))) abandoned_.push_back(std::move(thread_));
        // After a successful wait this deletes the finished thread; after the move it is already
        // empty.
        thread_.reset();
    }
    // This runs after the join. A late write from an abandoned thread is then dropped, because
    // finish() ends the recording.
    segmentWriter_.finish();
    monitor_.pause();
}

bool AudioPipeline::stopRequested(std::uint64_t generation) const {
    std::lock_guard guard(stopLock_);
    // This is true both after stop() and after a newer start(), so one check ends either kind of
    // old thread.
    return stopRequested_ || generation != generation_;
}

bool AudioPipeline::isCurrent(std::uint64_t generation) const {
    std::lock_guard guard(stopLock_);
    return generation == generation_;
}

// The byte count is the FIFO's running total, read from the caller's thread.
void AudioPipeline::endSession() { segmentWriter_.endSession(fifo_.bytesRead()); }

void AudioPipeline::run(std::uint64_t generation) {
    platform::setCurrentThreadName("tundra-music.audio");
    while (!stopRequested(generation)) {
        Log::info(LogText::audioFifoWaiting + fifo_.path());
        if (!fifo_.open(kOpenTimeout)) {
            Log::error(QStringLiteral("打开音频 FIFO 失败，稍后重试"));
            std::this_thread::sleep_for(kPauseAfterFailedOpen);
            continue;
        }
        Log::info(LogText::audioFifoConnected);
        segmentWriter_.openSegmentIfNeeded();  // a segment left open by the last connection continues

        // Each connection gets a fresh aligner, so a partial frame left from the previous
        // connection is discarded.
        FrameAligner aligner(StreamFormat::kBytesPerFrame);
        qint64 total = 0;
        while (!stopRequested(generation)) {
            const std::optional<QByteArray> chunk = fifo_.readChunk(kReadBytes);
            // An empty optional means the stream ended or the FIFO was closed by stop().
            if (!chunk) break;
            const QByteArray frames = aligner.take(*chunk);
            // A chunk shorter than a frame yields nothing; its bytes wait in the aligner.
            if (frames.isEmpty()) continue;
            segmentWriter_.write(frames);
            // The snapshot is taken per chunk. With 65,536-byte reads at 352,800 bytes a second, a
            // switch or volume change reaches the monitor within about 0.19 s of audio.
            const AppState::MonitorSnapshot monitor = state_.monitorSnapshot();
            monitor_.render(frames, monitor.playing, monitor.volume);
            total += frames.size();
        }

        const bool stopped = stopRequested(generation);
        if (isCurrent(generation)) {  // else it outlived its stop: the stream is its successor's now
            monitor_.pause();
            fifo_.close();
        }
        Log::info(QStringLiteral("音频 FIFO 读端结束（") +
                  (stopped ? QStringLiteral("已请求停止") : QStringLiteral("会话结束")) +
                  QStringLiteral("），本次累计写入 ") + QString::number(total) + QStringLiteral(" 字节"));
        // After a stream end the loop pauses before reopening; a stop skips the pause, so the
        // thread ends promptly.
        if (!stopped) std::this_thread::sleep_for(kPauseAfterStreamEnd);
    }
}
