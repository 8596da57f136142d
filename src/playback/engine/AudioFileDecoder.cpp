/*
 * Decodes one audio stream of a file through FFmpeg into interleaved float samples. open() builds
 * an Impl that owns the demuxer, decoder, resampler, packet and frame. It picks the best audio
 * stream, discards the others, and decodes ahead until the first audio sits in `ahead`; a file
 * that yields none is refused. decode() hands out `ahead` first, then calls Impl::next. next()
 * alternates between taking frames from the decoder and feeding it packets. seek() moves the
 * demuxer back to a position at or before the target, resets the decoder and resampler, and sets
 * skipUntil so that append() trims the samples that lie before the target.
 */
#include "playback/engine/AudioFileDecoder.h"

#include "library/AudioFileInput.h"

#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace {

// Bad packets in a row before the file counts as unreadable; single ones are skipped.
constexpr int kMaxBadPacketsInARow = 32;
// Packets read ahead while opening before a file without any decodable audio is refused.
constexpr int kMaxPacketsToFirstAudio = 256;

// The buffer starts zeroed, so the result is a terminated string even if av_strerror writes
// nothing.
QString errorText(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return QString::fromUtf8(text);
}

// Any status not listed here, EIO among them, counts as unreadable.
PlaybackFailure::Cause causeOf(int status) {
    using Cause = PlaybackFailure::Cause;
    switch (status) {
    case AVERROR_INVALIDDATA:
    case AVERROR_EOF:  // ended before any audio
    case AVERROR_STREAM_NOT_FOUND:
    case AVERROR(EINVAL): return Cause::damaged;
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_PATCHWELCOME:
    case AVERROR(ENOSYS): return Cause::unsupported;
    case AVERROR(EACCES):
    case AVERROR(EPERM): return Cause::noAccess;
    default: return Cause::unreadable;
    }
}

// A null `failure` is allowed: the status is then dropped.
void describe(PlaybackFailure* failure, int status) {
    if (failure) *failure = PlaybackFailure{causeOf(status), errorText(status)};
}

}  // namespace

// Each FFmpeg free function used in the destructor accepts a null object, so an Impl that open()
// abandoned halfway is released by the same destructor.
struct AudioFileDecoder::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    // Subtracted from every frame timestamp, so that sample 0 is the stream's start.
    std::int64_t startTime = 0;  // in timeBase
    int rate = 0;
    AVChannelLayout outLayout{};
    // The input format the resampler was made for: a stream may change it midway.
    int inFormat = -1;
    int inRate = 0;
    AVChannelLayout inLayout{};

    bool inputEnded = false;      // the decoder was told there are no more packets
    std::int64_t skipUntil = -1;  // after a seek: frames before this one are dropped
    // Filled only by open(); decode() empties it, and seek() discards it.
    std::vector<float> ahead;     // audio decoded while opening, handed out first

    ~Impl() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        av_channel_layout_uninit(&outLayout);
        av_channel_layout_uninit(&inLayout);
    }

    bool makeResampler(const AVFrame* from);
    // Converts `frame` and appends it, less what lies before skipUntil.
    bool append(std::vector<float>& samples);
    Status next(std::vector<float>& samples, PlaybackFailure* failure);
};

// Rebuilds the resampler from scratch for this frame's input. An unspecified layout is replaced by
// the default layout for its channel count, with at least one channel, so a frame reporting 0
// channels is treated as mono.
bool AudioFileDecoder::Impl::makeResampler(const AVFrame* from) {
    swr_free(&resampler);
    av_channel_layout_uninit(&inLayout);
    if (from->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || from->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&inLayout, std::max(from->ch_layout.nb_channels, 1));
    else
        av_channel_layout_copy(&inLayout, &from->ch_layout);
    // Recorded so that append() notices when a later frame changes format, rate or layout.
    inFormat = from->format;
    inRate = from->sample_rate;
    if (swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_FLT, rate, &inLayout,
                            static_cast<AVSampleFormat>(from->format), from->sample_rate, 0, nullptr) < 0)
        return false;
    return swr_init(resampler) >= 0;
}

bool AudioFileDecoder::Impl::append(std::vector<float>& samples) {
    if (!resampler || frame->format != inFormat || frame->sample_rate != inRate ||
        av_channel_layout_compare(&frame->ch_layout, &inLayout) != 0) {
        if (!makeResampler(frame)) return false;
    }
    const int channels = outLayout.nb_channels;
    // An upper bound that includes samples the resampler still holds; the vector grows by that
    // much and shrinks back to what was made.
    const int room = swr_get_out_samples(resampler, frame->nb_samples);
    if (room < 0) return false;
    const std::size_t at = samples.size();
    samples.resize(at + static_cast<std::size_t>(room) * channels);
    // Packed float output has a single plane, so one pointer into the vector is enough.
    auto* out = reinterpret_cast<std::uint8_t*>(samples.data() + at);
    const int made =
        swr_convert(resampler, &out, room, const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    if (made < 0) {
        samples.resize(at);
        return false;
    }
    samples.resize(at + static_cast<std::size_t>(made) * channels);

    // Example at 44100 Hz after a seek to 2 s: skipUntil is 88200. A frame starting at sample
    // 88000 with 1024 made drops 200 and ends the skipping. A frame lying wholly before the target
    // drops everything and keeps skipUntil.
    if (skipUntil >= 0) {
        const std::int64_t pts = frame->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE) {
            const std::int64_t first = av_rescale_q(pts - startTime, timeBase, AVRational{1, rate});
            const std::int64_t drop = std::clamp<std::int64_t>(skipUntil - first, 0, made);
            samples.erase(samples.begin() + static_cast<std::ptrdiff_t>(at),
                          samples.begin() +
                              static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(drop) * channels));
            if (drop < made) skipUntil = -1;
        } else {
            skipUntil = -1;
        }
    }
    return true;
}

// Loops until a frame adds samples, the decoder reports its end, or errors end the call.
AudioFileDecoder::Status AudioFileDecoder::Impl::next(std::vector<float>& samples, PlaybackFailure* failure) {
    int badInARow = 0;  // counted per call: a call that gives audio ends the run
    // Decoder errors from receiving and from sending share one count; only 32 within a single call
    // fail the file.
    const auto tooMany = [&] { return ++badInARow >= kMaxBadPacketsInARow; };
    const auto fail = [&](int status) {
        describe(failure, status);
        return Status::failed;
    };
    for (;;) {
        const int received = avcodec_receive_frame(codec, frame);
        if (received == 0) {
            const std::size_t before = samples.size();
            const bool converted = append(samples);
            av_frame_unref(frame);
            // A conversion failure is reported as EINVAL, which causeOf maps to damaged.
            if (!converted) return fail(AVERROR(EINVAL));
            if (samples.size() > before) return Status::audio;
            continue;  // all of it lay before the seek target
        }
        if (received == AVERROR_EOF) return Status::end;
        if (received != AVERROR(EAGAIN)) {
            if (tooMany()) return fail(received);
            continue;
        }
        // After draining, EAGAIN means nothing more will arrive.
        if (inputEnded) return Status::end;

        const int read = av_read_frame(format, packet);
        if (read == AVERROR_EOF) {
            inputEnded = true;
            // A null packet puts the decoder into draining: it returns its remaining frames, then
            // AVERROR_EOF.
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        // A read error fails at once, unlike bad packets.
        if (read < 0) return fail(read);
        if (packet->stream_index != stream) {
            av_packet_unref(packet);
            continue;
        }
        const int sent = avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            if (tooMany()) return fail(sent);
            continue;
        }
    }
}

AudioFileDecoder::AudioFileDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

AudioFileDecoder::~AudioFileDecoder() = default;

std::unique_ptr<AudioFileDecoder> AudioFileDecoder::open(const QString& path, PlaybackFailure* failure) {
    const auto fail = [&](int status) -> std::unique_ptr<AudioFileDecoder> {
        describe(failure, status);
        // A file this user can read that ends before its header does is cut short, not a disk failing.
        if (failure && status == AVERROR(EIO) && QFileInfo(path).isReadable())
            failure->cause = PlaybackFailure::Cause::damaged;
        return nullptr;
    };
    auto impl = std::make_unique<Impl>();
    if (const int status = openAudioInput(path, &impl->format); status < 0) return fail(status);
    if (const int status = avformat_find_stream_info(impl->format, nullptr); status < 0) return fail(status);

    const AVCodec* decoder = nullptr;
    // On failure this returns a negative status: a missing stream maps to damaged, a missing
    // decoder to unsupported.
    impl->stream = av_find_best_stream(impl->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (impl->stream < 0) return fail(impl->stream);
    AVStream* stream = impl->format->streams[impl->stream];
    impl->codec = avcodec_alloc_context3(decoder);
    if (!impl->codec) return fail(AVERROR(ENOMEM));
    if (const int status = avcodec_parameters_to_context(impl->codec, stream->codecpar); status < 0)
        return fail(status);
    // Frame timestamps then come in the stream's time base, which append() uses for skipping.
    impl->codec->pkt_timebase = stream->time_base;
    if (const int status = avcodec_open2(impl->codec, decoder, nullptr); status < 0) return fail(status);
    // Only the audio stream is read: covers and other streams are left in the file.
    for (unsigned i = 0; i < impl->format->nb_streams; ++i)
        if (static_cast<int>(i) != impl->stream) impl->format->streams[i]->discard = AVDISCARD_ALL;

    impl->timeBase = stream->time_base;
    impl->startTime = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    impl->rate = impl->codec->sample_rate;
    if (impl->rate <= 0) return fail(AVERROR_INVALIDDATA);
    // The output is mono only for mono input; any other count, for example 6 channels, becomes
    // stereo.
    av_channel_layout_default(&impl->outLayout, impl->codec->ch_layout.nb_channels == 1 ? 1 : 2);
    impl->packet = av_packet_alloc();
    impl->frame = av_frame_alloc();
    if (!impl->packet || !impl->frame) return fail(AVERROR(ENOMEM));

    // Decode ahead to the first audio: what cannot give any is no audio file.
    PlaybackFailure reason;
    Status status = Status::audio;
    // At most 256 calls to next(); each call may read many packets.
    for (int tries = 0; impl->ahead.empty() && tries < kMaxPacketsToFirstAudio; ++tries) {
        status = impl->next(impl->ahead, &reason);
        if (status != Status::audio) break;
    }
    if (impl->ahead.empty()) {
        // Ending without any audio is reported as invalid data, that is, damaged; a failure keeps
        // the reason next() gave.
        if (status != Status::failed) describe(&reason, AVERROR_INVALIDDATA);
        if (failure) *failure = reason;
        return nullptr;
    }

    // The stream's duration is preferred, in its time base: 441000 at 1/44100 gives 10 s. The
    // container's duration is in AV_TIME_BASE units.
    double duration = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    else if (impl->format->duration != AV_NOPTS_VALUE && impl->format->duration > 0)
        duration = static_cast<double>(impl->format->duration) / AV_TIME_BASE;
    if (!std::isfinite(duration) || duration < 0) duration = 0;

    std::unique_ptr<AudioFileDecoder> result(new AudioFileDecoder(std::move(impl)));
    result->sampleRate_ = result->impl_->rate;
    result->channels_ = result->impl_->outLayout.nb_channels;
    result->duration_ = duration;
    return result;
}

AudioFileDecoder::Status AudioFileDecoder::decode(std::vector<float>& samples, PlaybackFailure* failure) {
    if (!impl_->ahead.empty()) {
        samples.insert(samples.end(), impl_->ahead.begin(), impl_->ahead.end());
        impl_->ahead.clear();
        // `ahead` is never refilled, so its memory is released once it has been handed out.
        impl_->ahead.shrink_to_fit();
        return Status::audio;
    }
    return impl_->next(samples, failure);
}

bool AudioFileDecoder::seek(double seconds) {
    Impl& impl = *impl_;
    // Negative or non-finite targets become 0.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    impl.ahead.clear();
    // Example: 2.5 s in a 1/44100 time base with start time 0 gives 110250.
    const std::int64_t target = impl.startTime +
                                static_cast<std::int64_t>(std::llround(seconds / av_q2d(impl.timeBase)));
    int status = av_seek_frame(impl.format, impl.stream, target, AVSEEK_FLAG_BACKWARD);
    // The retry also accepts positions that are not keyframes when the first seek fails.
    if (status < 0) status = av_seek_frame(impl.format, impl.stream, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    avcodec_flush_buffers(impl.codec);
    // Re-initialising an existing context discards the samples it held from before the seek.
    if (impl.resampler) swr_init(impl.resampler);  // drops what it held
    impl.inputEnded = false;
    // Counted in output samples from the stream start, matching `first` in append(). The state is
    // reset whether or not a seek succeeded; the return value alone reports that.
    impl.skipUntil = static_cast<std::int64_t>(std::llround(seconds * impl.rate));
    return status >= 0;
}
