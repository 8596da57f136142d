#include "receiver/audio/AudioMonitor.h"

#include "core/Log.h"
#include "core/LogTexts.h"

#include <QtEndian>

using namespace std::chrono_literals;

namespace {

constexpr auto kOutputBufferTime = 250ms;
// After a reported failure, playback is tried again this often, without further log lines, so it
// comes back by itself once an output can be used again.
constexpr auto kQuietRetryInterval = 3s;
constexpr float kSampleScale = 1.0f / 2147483648.0f;  // 2^-31: the int32 range onto -1..1

}  // namespace

AudioMonitor::AudioMonitor(int sampleRate, int channels)
    : channels_(channels),
      format_{platform::AudioOutput::SampleType::Float32, sampleRate, channels},
      maxPendingBytes_(static_cast<std::int64_t>(sampleRate) * channels * 4 / 2) {}

AudioMonitor::~AudioMonitor() {
    // The output goes on the queue, before the queue stops: no event can reach a stopped queue.
    queue_.async([this] { destroyEngineOnQueue(); });
    queue_.shutdown();
}

void AudioMonitor::render(QByteArray data, bool playing, float volume) {
    const bool switched = playing != handedPlaying_ || volume != handedVolume_;
    handedPlaying_ = playing;
    handedVolume_ = volume;
    const std::int64_t size = data.size();
    const std::int64_t pending = pendingBytes_.load();
    if (pending > 0 && pending + size > maxPendingBytes_) {
        // The output is behind: the sound is dropped, never piled up, but a turn of the switch or the
        // volume still reaches the output.
        if (switched) queue_.async([this, playing, volume] { renderOnQueue({}, playing, volume); });
        return;
    }
    pendingBytes_ += size;
    queue_.async([this, data = std::move(data), playing, volume] {
        pendingBytes_ -= data.size();
        renderOnQueue(data, playing, volume);
    });
}

void AudioMonitor::pause() {
    queue_.async([this] {
        playing_ = false;
        pauseOnQueue();
    });
}

bool AudioMonitor::drainFor(std::chrono::milliseconds limit) { return queue_.drainFor(limit); }

void AudioMonitor::renderOnQueue(const QByteArray& data, bool playing, float volume) {
    playing_ = playing;
    if (volume != volumeValue_) {
        volumeValue_ = volume;
        if (output_) output_->setVolume(volume);
    }
    if (!playing_) {
        pauseOnQueue();
        return;
    }
    if (!output_) buildEngineOnQueue();
    if (!running_ && !startWithRebuildOnQueue()) return;

    const qsizetype frames = data.size() / (4 * channels_);
    if (frames < 1) return;
    const qsizetype count = frames * channels_;
    samples_.resize(static_cast<std::size_t>(count));
    const auto* in = reinterpret_cast<const uchar*>(data.constData());
    for (qsizetype i = 0; i < count; ++i)
        samples_[static_cast<std::size_t>(i)] = static_cast<float>(qFromLittleEndian<qint32>(in + 4 * i)) *
                                                kSampleScale;
    output_->write(samples_.data(), samples_.size() * sizeof(float));
}

// A failure is reported once; later attempts wait for kQuietRetryInterval and log only when playback
// works again.
bool AudioMonitor::startWithRebuildOnQueue() {
    if (!failing_) return startOrReportOnQueue();
    if (Clock::now() < retryAt_) return false;
    destroyEngineOnQueue();
    buildEngineOnQueue();
    if (startOnQueue(true)) return true;
    retryAt_ = Clock::now() + kQuietRetryInterval;
    return false;
}

// Start; on failure one rebuild for the current output and a second start.
bool AudioMonitor::startOrReportOnQueue() {
    if (startOnQueue(false)) return true;
    Log::warn(LogText::playbackRebuilding);
    destroyEngineOnQueue();
    buildEngineOnQueue();
    if (startOnQueue(false)) return true;
    Log::error(LogText::playbackGaveUp);
    failing_ = true;
    retryAt_ = Clock::now() + kQuietRetryInterval;
    return false;
}

void AudioMonitor::buildEngineOnQueue() {
    const std::uint64_t generation = ++generation_;
    output_ = std::make_unique<platform::AudioOutput>(
        format_, QStringLiteral("AirPlay"), kOutputBufferTime, [this, generation](platform::AudioOutput::Event) {
            queue_.async([this, generation] { handleConfigurationChangeOnQueue(generation); });
        });
    output_->setVolume(volumeValue_);
}

bool AudioMonitor::startOnQueue(bool quiet) {
    if (!output_) return false;
    QString reason;
    if (output_->start(&reason)) {
        running_ = true;
        failing_ = false;
        Log::info(QStringLiteral("音频播放已启动"));
        return true;
    }
    if (!quiet) Log::error(LogText::playbackStartFailed + reason);
    running_ = false;
    return false;
}

void AudioMonitor::destroyEngineOnQueue() {
    running_ = false;
    output_.reset();
}

void AudioMonitor::pauseOnQueue() {
    if (!running_) return;
    running_ = false;
    output_->stop();
    Log::info(QStringLiteral("音频播放已暂停"));
}

void AudioMonitor::handleConfigurationChangeOnQueue(std::uint64_t generation) {
    if (generation != generation_ || !output_) return;  // news of an output already replaced
    const bool wasRunning = running_;
    Log::info(QStringLiteral("音频输出设备已变更，重建播放引擎"));
    destroyEngineOnQueue();
    if (!wasRunning || !playing_) return;
    buildEngineOnQueue();
    startOrReportOnQueue();
}
