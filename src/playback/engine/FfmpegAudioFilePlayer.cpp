#include "playback/engine/FfmpegAudioFilePlayer.h"

#include "platform/AudioOutput.h"
#include "platform/ThreadName.h"
#include "playback/engine/AudioFileDecoder.h"

#include <algorithm>
#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What the server buffers ahead: enough to ride out a busy moment, short enough that a pause or a seek
// is heard at once (both drop the buffer).
constexpr auto kOutputBufferTime = 200ms;
// While playing, the thread tops up the output this often: well within the buffer, and seldom enough
// that the thread and the server wake little. The position moves on by the clock in between.
constexpr auto kTopUpInterval = 80ms;
// Right after a start or a move, and at the end of a song, the thread looks this often: the server asks
// for a new buffer in pieces, and the end is told soon.
constexpr auto kShortInterval = 20ms;
// An output that cannot be started is tried again this often.
constexpr auto kOutputRetryInterval = 3s;

bool sameFormat(const platform::AudioOutput::Format& a, const platform::AudioOutput::Format& b) {
    return a.sample == b.sample && a.rate == b.rate && a.channels == b.channels;
}

}  // namespace

// The file being played: its decoder and how much of it has gone to the output since the last move.
class FfmpegAudioFilePlayer::Track {
public:
    Track(Ticket ticket, std::unique_ptr<AudioFileDecoder> decoder) : ticket_(ticket), decoder_(std::move(decoder)) {}

    Ticket ticket() const { return ticket_; }
    platform::AudioOutput::Format format() const {
        return {platform::AudioOutput::SampleType::Float32, decoder_->sampleRate(), decoder_->channels()};
    }
    bool done() const { return decoderDone_; }
    // Why the file could not be read on, when it could not.
    const std::optional<PlaybackFailure>& broken() const { return broken_; }
    bool draining() const { return draining_; }
    void setDraining() { draining_ = true; }

    // What the listener hears, given how long until written audio is heard (none: nothing heard yet).
    double heard(std::optional<std::chrono::microseconds> latency) const {
        if (!latency) return base_;
        return std::max(written() - std::chrono::duration<double>(*latency).count(), base_);
    }
    // The position of the end of what was written: the listener cannot be beyond it.
    double written() const { return base_ + static_cast<double>(framesWritten_) / decoder_->sampleRate(); }

    // Goes to `seconds`: decoding starts again there.
    void moveTo(double seconds) {
        decoder_->seek(seconds);
        pending_.clear();
        pendingAt_ = 0;
        base_ = seconds;
        framesWritten_ = 0;
        decoderDone_ = false;
        draining_ = false;
        broken_.reset();
    }

    // Writes what the output asks for; at most one decoded piece waits here. A file that cannot be read
    // on is done where it broke, and `broken()` says why.
    void fill(platform::AudioOutput& output) {
        while (output.isPlaying() && !decoderDone_) {
            if (pendingAt_ >= pending_.size()) {
                pending_.clear();
                pendingAt_ = 0;
                PlaybackFailure reason;
                const AudioFileDecoder::Status status = decoder_->decode(pending_, &reason);
                if (status != AudioFileDecoder::Status::audio) {
                    if (status == AudioFileDecoder::Status::failed) broken_ = reason;
                    decoderDone_ = true;
                    return;
                }
            }
            const std::size_t bytes = std::min((pending_.size() - pendingAt_) * sizeof(float), output.writableBytes());
            if (bytes == 0) return;  // full for now
            const std::size_t taken = output.write(pending_.data() + pendingAt_, bytes);
            const std::size_t samples = taken / sizeof(float);
            pendingAt_ += samples;
            framesWritten_ += static_cast<std::int64_t>(samples / static_cast<std::size_t>(decoder_->channels()));
            if (taken < bytes) return;  // full for now
        }
    }

private:
    const Ticket ticket_;
    std::unique_ptr<AudioFileDecoder> decoder_;
    std::vector<float> pending_;  // decoded, not yet taken by the output
    std::size_t pendingAt_ = 0;   // samples of `pending_` already written
    double base_ = 0;             // position of the first sample written since the last move
    std::int64_t framesWritten_ = 0;
    bool decoderDone_ = false;  // the last sample was handed to the output
    bool draining_ = false;
    std::optional<PlaybackFailure> broken_;
};

// The output on the sound server, kept across songs of one format. It connects ahead, so play() is
// heard at once, and an output that cannot be started is made again and retried now and then.
class FfmpegAudioFilePlayer::Output {
public:
    explicit Output(platform::AudioOutput::EventHandler onEvent) : onEvent_(std::move(onEvent)) {}

    platform::AudioOutput* get() { return output_.get(); }

    // Ready for `format`: the output so far when it has that format, else a new one.
    void prepare(const platform::AudioOutput::Format& format) {
        if (output_ && sameFormat(output_->format(), format)) {
            if (output_->isPlaying()) output_->flush();  // the song before is not heard any more
            return;
        }
        build(format);
    }

    // Made again after an event: whatever the old one held is lost.
    void rebuild() {
        if (output_) build(output_->format());
        nextTry_ = {};
    }

    void start(float volume) {
        if (!output_->isPlaying() && std::chrono::steady_clock::now() >= nextTry_) {
            if (output_->start()) {
                started_ = true;
            } else {
                nextTry_ = std::chrono::steady_clock::now() + kOutputRetryInterval;
                build(output_->format());
            }
        }
        if (volume != appliedVolume_) {
            output_->setVolume(volume);
            appliedVolume_ = volume;
        }
    }

    // How long until audio written now is heard; none before the output first played.
    std::optional<std::chrono::microseconds> latency() const {
        if (!output_ || !started_) return std::nullopt;
        return output_->latency().value_or(std::chrono::microseconds(0));
    }

    bool isPlaying() const { return output_ && output_->isPlaying(); }
    void stop() {
        if (output_ && started_) output_->stop();
    }
    void flush() {
        if (output_ && started_) output_->flush();
    }

private:
    void build(platform::AudioOutput::Format format) {  // a copy: it may be the old output's own
        output_.reset();
        output_ = std::make_unique<platform::AudioOutput>(format, QStringLiteral("Music"), kOutputBufferTime, onEvent_);
        started_ = false;
        appliedVolume_ = -1;
        if (output_->start()) {  // connect ahead; silent until played
            output_->stop();
            started_ = true;
        }
    }

    const platform::AudioOutput::EventHandler onEvent_;
    std::unique_ptr<platform::AudioOutput> output_;
    bool started_ = false;  // connected at least once: its latency and flush mean something
    std::chrono::steady_clock::time_point nextTry_{};
    float appliedVolume_ = -1;
};

FfmpegAudioFilePlayer::FfmpegAudioFilePlayer() {
    output_ = std::make_unique<Output>([this](platform::AudioOutput::Event) {
        {
            std::lock_guard lock(mutex_);
            shared_.outputEvent = true;
        }
        wake_.notify_all();
    });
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

void FfmpegAudioFilePlayer::setHandlers(Handlers handlers) {
    std::lock_guard lock(mutex_);
    shared_.handlers = std::move(handlers);
}

void FfmpegAudioFilePlayer::open(Ticket ticket, const QString& path, bool play) {
    {
        std::lock_guard lock(mutex_);
        shared_.open = OpenRequest{ticket, path, play};
        shared_.wanted = ticket;
    }
    wake_.notify_all();
}

void FfmpegAudioFilePlayer::withdraw() {
    std::lock_guard lock(mutex_);
    shared_.open.reset();
    shared_.wanted.reset();
}

bool FfmpegAudioFilePlayer::stillWanted(Ticket ticket) const {
    std::lock_guard lock(mutex_);
    return shared_.wanted == ticket;
}

void FfmpegAudioFilePlayer::close() {
    {
        std::lock_guard lock(mutex_);
        shared_.open.reset();
        shared_.wanted.reset();
        shared_.close = true;
        shared_.playing = false;
        shared_.seekTarget.reset();
        shared_.heard = {};
    }
    wake_.notify_all();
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

bool FfmpegAudioFilePlayer::isPlaying() const {
    std::lock_guard lock(mutex_);
    return shared_.playing;
}

double FfmpegAudioFilePlayer::currentTime() const {
    std::lock_guard lock(mutex_);
    if (shared_.seekTarget) return *shared_.seekTarget;
    const Heard& heard = shared_.heard;
    if (!heard.at) return heard.seconds;
    const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - *heard.at).count();
    return std::min(heard.seconds + since, std::max(heard.limit, heard.seconds));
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

// The player's thread: owns the track and the output. Each turn takes the news, applies it, tops up
// the output and reports.
void FfmpegAudioFilePlayer::run() {
    platform::setCurrentThreadName("file-player");
    while (std::optional<News> news = takeNews()) {
        Report report;
        apply(*news, report);
        topUp(*news, report);
        publish(*news, report);
    }
    track_.reset();
    output_.reset();
}

// Waits for something to do: news from the owner, or while playing the next top-up. None: quit.
std::optional<FfmpegAudioFilePlayer::News> FfmpegAudioFilePlayer::takeNews() {
    std::unique_lock lock(mutex_);
    const auto hasNews = [this] {
        return shared_.quit || shared_.open || shared_.close || shared_.seekTarget || shared_.outputEvent;
    };
    if (wasPlaying_) {
        const bool watchful = track_ && (track_->draining() || std::chrono::steady_clock::now() < fillingUntil_);
        wake_.wait_for(lock, watchful ? kShortInterval : kTopUpInterval, [&] { return hasNews() || !shared_.playing; });
    } else {
        wake_.wait(lock, [&] { return hasNews() || shared_.playing; });
    }
    if (shared_.quit) return std::nullopt;
    // A move taken now is what the owner reads until this turn publishes where it went: the position
    // published before it is stale from this moment on.
    if (shared_.seekTarget) shared_.heard = Heard{*shared_.seekTarget, *shared_.seekTarget, std::nullopt};
    return News{std::exchange(shared_.open, std::nullopt),
                std::exchange(shared_.close, false),
                shared_.playing,
                std::exchange(shared_.outputEvent, false),
                std::exchange(shared_.seekTarget, std::nullopt),
                shared_.volume};
}

// Tells the owner what the turn did: the position and the playing state for its reads, the rest
// through the handlers, which are called without the lock.
void FfmpegAudioFilePlayer::publish(const News& news, Report& report) {
    // Never with the lock: the server's callbacks take it.
    Heard heard;
    if (track_) {
        const std::optional<std::chrono::microseconds> latency = output_->latency();
        heard.seconds = track_->heard(latency);
        heard.limit = track_->written();
        if (latency && output_->isPlaying()) heard.at = std::chrono::steady_clock::now();
    }
    Handlers handlers;
    {
        std::lock_guard lock(mutex_);
        if (report.ready) shared_.playing = news.playing;
        if (report.finished || report.decodeError) {
            if (shared_.playing && !shared_.seekTarget && !shared_.open && !shared_.close) {
                shared_.playing = false;
            } else {  // asked to move or stop meanwhile: the next turn takes that up
                report.finished.reset();
                report.decodeError.reset();
            }
        }
        shared_.heard = heard;
        if (report.failed || report.ready || report.decodeError || report.finished) handlers = shared_.handlers;
    }
    if (report.failed && handlers.onFailed) handlers.onFailed(report.failed->first, report.failed->second);
    if (report.ready && handlers.onReady) handlers.onReady(report.ready->first, report.ready->second);
    if (report.decodeError && handlers.onDecodeError)
        handlers.onDecodeError(report.decodeError->first, report.decodeError->second);
    if (report.finished && handlers.onFinish) handlers.onFinish(*report.finished);
}

void FfmpegAudioFilePlayer::apply(News& news, Report& report) {
    if (news.close) {
        track_.reset();
        output_->stop();
    }
    if (news.open) {
        PlaybackFailure reason;
        std::unique_ptr<AudioFileDecoder> decoder = AudioFileDecoder::open(news.open->path, &reason);
        if (!stillWanted(news.open->ticket)) {
            // Replaced or withdrawn while it opened: it never sounds and is never reported.
        } else if (!decoder) {
            report.failed = {news.open->ticket, reason};  // the song so far plays on
        } else {
            const double duration = decoder->duration();
            track_ = std::make_unique<Track>(news.open->ticket, std::move(decoder));
            if (!news.open->play) output_->stop();
            output_->prepare(track_->format());
            news.playing = news.open->play;
            news.seekTarget.reset();  // meant for the song before
            wasPlaying_ = wasPlaying_ && news.playing;
            report.ready = {news.open->ticket, duration};
        }
    }
    if (!track_) {
        wasPlaying_ = false;
        return;
    }

    bool refill = report.ready.has_value() || !wasPlaying_;  // an empty buffer to fill
    if (news.outputEvent) {
        // Whatever the old output held is lost: go on from what the listener last heard.
        const double at = news.seekTarget.value_or(track_->heard(output_->latency()));
        output_->rebuild();
        track_->moveTo(at);
        refill = true;
    } else if (news.seekTarget) {
        output_->flush();
        track_->moveTo(*news.seekTarget);
        refill = true;
    }
    if (refill && news.playing) fillingUntil_ = std::chrono::steady_clock::now() + kOutputBufferTime;

    if (!news.playing && wasPlaying_ && output_->isPlaying()) {
        // Stopping drops the buffer: resume from what was heard, to the sample.
        const double at = track_->heard(output_->latency());
        output_->stop();
        track_->moveTo(at);
    }
    wasPlaying_ = news.playing;
}

void FfmpegAudioFilePlayer::topUp(const News& news, Report& report) {
    if (!news.playing || !track_) return;
    output_->start(news.volume);
    platform::AudioOutput* output = output_->get();
    track_->fill(*output);
    if (!track_->done() || !output->isPlaying()) return;
    if (!track_->draining()) {
        output->drain();
        track_->setDraining();
    } else if (output->drained()) {
        output->stop();
        if (const std::optional<PlaybackFailure> broken = track_->broken()) {
            // Stopped where the file broke: what could be read was heard, and play tries again there.
            report.decodeError = {track_->ticket(), *broken};
            track_->moveTo(track_->written());
        } else {
            track_->moveTo(0);  // a finished song starts again from the beginning
            report.finished = track_->ticket();
        }
        wasPlaying_ = false;
    }
}
