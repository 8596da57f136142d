#include "playback/FfmpegAudioFilePlayer.h"

#include "platform/AudioOutput.h"
#include "platform/ThreadName.h"
#include "playback/AudioFileDecoder.h"

#include <algorithm>
#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What the server buffers ahead: enough to ride out a busy moment, short enough that a pause or a seek
// is heard at once (both drop the buffer).
constexpr auto kOutputBufferTime = 200ms;
// While playing, the thread tops up the output and refreshes the position this often.
constexpr auto kPlayingTick = 20ms;
// An output that cannot be started is tried again this often.
constexpr auto kOutputRetryInterval = 3s;

}  // namespace

std::unique_ptr<AudioFilePlayer> FfmpegAudioFilePlayer::open(const QString& path, QString* error) {
    std::unique_ptr<AudioFileDecoder> decoder = AudioFileDecoder::open(path, error);
    if (!decoder) return nullptr;
    return std::unique_ptr<AudioFilePlayer>(new FfmpegAudioFilePlayer(std::move(decoder)));
}

FfmpegAudioFilePlayer::FfmpegAudioFilePlayer(std::unique_ptr<AudioFileDecoder> decoder)
    : duration_(decoder->duration()), decoder_(std::move(decoder)) {
    thread_ = std::thread([this] { run(); });
}

FfmpegAudioFilePlayer::~FfmpegAudioFilePlayer() {
    {
        std::lock_guard lock(mutex_);
        shared_.quit = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FfmpegAudioFilePlayer::setHandlers(FinishHandler onFinish, DecodeErrorHandler onDecodeError) {
    std::lock_guard lock(mutex_);
    shared_.onFinish = std::move(onFinish);
    shared_.onDecodeError = std::move(onDecodeError);
}

void FfmpegAudioFilePlayer::play() {
    {
        std::lock_guard lock(mutex_);
        shared_.playing = true;
    }
    wake_.notify_all();
}

void FfmpegAudioFilePlayer::pause() {
    {
        std::lock_guard lock(mutex_);
        shared_.playing = false;
    }
    wake_.notify_all();
}

void FfmpegAudioFilePlayer::stop() { pause(); }

bool FfmpegAudioFilePlayer::isPlaying() const {
    std::lock_guard lock(mutex_);
    return shared_.playing;
}

double FfmpegAudioFilePlayer::currentTime() const {
    std::lock_guard lock(mutex_);
    return shared_.seekTarget.value_or(shared_.heard);
}

void FfmpegAudioFilePlayer::setCurrentTime(double seconds) {
    if (!(seconds > 0)) seconds = 0;  // NaN too
    {
        std::lock_guard lock(mutex_);
        shared_.seekTarget = seconds;
    }
    wake_.notify_all();
}

void FfmpegAudioFilePlayer::setVolume(float volume) {
    std::lock_guard lock(mutex_);
    shared_.volume = volume;
}

// The decode thread: owns the decoder and the output. Everything it learns from the other side comes
// through `shared_`; the handlers are called without the lock.
void FfmpegAudioFilePlayer::run() {
    platform::setCurrentThreadName("file-player");
    const platform::AudioOutput::Format format{platform::AudioOutput::SampleType::Float32, decoder_->sampleRate(),
                                               decoder_->channels()};
    const int channels = format.channels;
    const double rate = format.rate;

    std::unique_ptr<platform::AudioOutput> output;
    bool outputStarted = false;
    auto nextOutputTry = std::chrono::steady_clock::time_point{};
    float appliedVolume = -1;

    std::vector<float> pending;  // decoded, not yet taken by the output
    std::size_t pendingAt = 0;   // samples of `pending` already written
    double base = 0;             // position of the first sample written since the last seek
    std::int64_t framesWritten = 0;
    bool decoderDone = false;    // the last sample was handed to the output
    bool draining = false;
    std::optional<QString> fatalError;
    bool wasPlaying = false;

    const auto buildOutput = [&] {
        output = std::make_unique<platform::AudioOutput>(format, QStringLiteral("Music"), kOutputBufferTime,
                                                         [this](platform::AudioOutput::Event) {
                                                             {
                                                                 std::lock_guard lock(mutex_);
                                                                 shared_.outputEvent = true;
                                                             }
                                                             wake_.notify_all();
                                                         });
        outputStarted = false;
        appliedVolume = -1;
    };
    const auto heardNow = [&] {
        double heard = base + static_cast<double>(framesWritten) / rate;
        if (output && outputStarted) {
            if (const auto latency = output->latency()) heard -= std::chrono::duration<double>(*latency).count();
        } else {
            heard = base;
        }
        return std::max(heard, base);
    };
    // Goes to `seconds`: what is buffered is dropped, decoding starts again there.
    const auto moveTo = [&](double seconds) {
        if (output && outputStarted) output->flush();
        decoder_->seek(seconds);
        pending.clear();
        pendingAt = 0;
        base = seconds;
        framesWritten = 0;
        decoderDone = false;
        draining = false;
    };

    // Connect ahead, so play() is heard at once; the output stays silent until then.
    buildOutput();
    if (output->start()) {
        output->stop();
        outputStarted = true;
    }

    std::unique_lock lock(mutex_);
    for (;;) {
        const auto hasNews = [&] { return shared_.quit || shared_.seekTarget || shared_.outputEvent; };
        if (wasPlaying)
            wake_.wait_for(lock, kPlayingTick, [&] { return hasNews() || !shared_.playing; });
        else
            wake_.wait(lock, [&] { return hasNews() || shared_.playing; });
        if (shared_.quit) break;

        const std::optional<double> seekTarget = std::exchange(shared_.seekTarget, std::nullopt);
        const bool outputEvent = std::exchange(shared_.outputEvent, false);
        const bool playing = shared_.playing;
        const float volume = shared_.volume;
        lock.unlock();

        if (outputEvent) {
            // Whatever the old output held is lost: go on from what the listener last heard.
            const double at = seekTarget.value_or(heardNow());
            output.reset();
            buildOutput();
            moveTo(at);
            nextOutputTry = {};
        } else if (seekTarget) {
            moveTo(*seekTarget);
        }

        if (!playing && wasPlaying && outputStarted && output->isPlaying()) {
            // Stopping drops the buffer: resume from what was heard, to the sample.
            const double at = heardNow();
            output->stop();
            moveTo(at);
        }
        wasPlaying = playing;

        std::optional<QString> failure;
        bool finished = false;
        if (playing) {
            if (!output->isPlaying() && std::chrono::steady_clock::now() >= nextOutputTry) {
                if (output->start()) {
                    outputStarted = true;
                } else {
                    nextOutputTry = std::chrono::steady_clock::now() + kOutputRetryInterval;
                    output.reset();
                    buildOutput();
                }
            }
            if (volume != appliedVolume) {
                output->setVolume(volume);
                appliedVolume = volume;
            }
            // Top up the output; at most one decoded piece waits here.
            while (output->isPlaying() && !decoderDone) {
                if (pendingAt >= pending.size()) {
                    pending.clear();
                    pendingAt = 0;
                    QString reason;
                    const AudioFileDecoder::Status status = decoder_->decode(pending, &reason);
                    if (status != AudioFileDecoder::Status::audio) {
                        // A file that cannot be read on ends where it broke, once that much is heard.
                        if (status == AudioFileDecoder::Status::failed) failure = reason;
                        decoderDone = true;
                        break;
                    }
                }
                const std::size_t bytes = std::min((pending.size() - pendingAt) * sizeof(float), output->writableBytes());
                if (bytes == 0) break;  // full for now
                const std::size_t taken = output->write(pending.data() + pendingAt, bytes);
                const std::size_t samples = taken / sizeof(float);
                pendingAt += samples;
                framesWritten += static_cast<std::int64_t>(samples / static_cast<std::size_t>(channels));
                if (taken < bytes) break;  // full for now
            }
            if (decoderDone && output->isPlaying()) {
                if (!draining) {
                    output->drain();
                    draining = true;
                } else if (output->drained()) {
                    output->stop();
                    moveTo(0);  // a finished player starts again from the beginning
                    finished = true;
                    wasPlaying = false;
                }
            }
        }

        const double heard = heardNow();  // asks the server: never with the lock, which its callbacks take
        lock.lock();
        FinishHandler onFinish;
        DecodeErrorHandler onDecodeError;
        if (failure) onDecodeError = shared_.onDecodeError;
        if (finished && shared_.playing && !shared_.seekTarget) {
            shared_.playing = false;
            onFinish = shared_.onFinish;
        } else if (finished) {
            wasPlaying = false;  // asked to move or stop meanwhile: the next turn takes that up
        }
        shared_.heard = heard;
        if (onDecodeError || onFinish) {
            lock.unlock();
            if (onDecodeError) onDecodeError(failure);
            if (onFinish) onFinish();
            lock.lock();
        }
    }
    lock.unlock();
    output.reset();
}
