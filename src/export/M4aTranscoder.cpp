/*
 * Converts one source audio file to an AAC M4A through FFmpeg, then tags it with TagLib. transcode
 * removes old output, runs a Conversion into "<target>.part", tags that file and renames it onto
 * the target. Conversion reads packets, decodes, resamples to the encoder's planar floats, and
 * buffers them in a FIFO that is cut to the encoder's frame size, encoded and muxed. The internal
 * throws Unavailable, Stopped and Broken become ExportError at transcode's edge, and each path
 * deletes the part file. The Cancellation is polled between packets and by FFmpeg's interrupt
 * callback.
 */
#include "export/M4aTranscoder.h"

#include "core/Log.h"
#include "core/LogTexts.h"
#include "export/Cancellation.h"
#include "export/ExportError.h"
#include "platform/SystemError.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4item.h>
#include <taglib/mp4tag.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace M4aTranscoder {
namespace {

// Thrown inside the conversion; turned into ExportError at its edge.
struct Unavailable {};
struct Stopped {};
// Holds "<step>: <FFmpeg error text>" as check builds it, for the log and ExportError::failed.
struct Broken {
    QString message;
};

// The zero-filled buffer keeps the text terminated even when nothing is written into it.
QString errorText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// Only negative results are errors, so positive counts such as swr_convert's pass.
void check(int result, const char* what) {
    if (result < 0) throw Broken{QString::fromLatin1(what) + QStringLiteral(": ") + errorText(result)};
}

// The rate the encoder takes that lies nearest to `rate` (the higher one on a tie), as ffmpeg picks it.
int nearestSupportedRate(const AVCodec* codec, int rate) {
    // An encoder that lists no rates keeps the source rate.
    if (!codec->supported_samplerates) return rate;
    int best = 0;
    for (const int* r = codec->supported_samplerates; *r; ++r) {
        const long long distance = std::llabs(static_cast<long long>(*r) - rate);
        const long long bestDistance = std::llabs(static_cast<long long>(best) - rate);
        // best == 0 marks no pick yet. Example: a source at 40000 with 32000 and 48000 on the list
        // is 8000 from each, and the tie goes to 48000.
        if (best == 0 || distance < bestDistance || (distance == bestDistance && *r > best)) best = *r;
    }
    return best == 0 ? rate : best;
}

// FFmpeg calls this during blocking I/O, and a non-zero return aborts the pending open, read or
// write. The callers then see the flag and report a stop.
int interrupted(void* opaque) { return static_cast<const Cancellation*>(opaque)->isCancelled() ? 1 : 0; }

struct InputDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputDeleter {
    // pb is still open only when run did not reach its own avio_closep, for example after a throw.
    void operator()(AVFormatContext* c) const {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ResamplerDeleter {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

TagLib::String tagText(const QVariant& value) {
    return TagLib::String(value.toString().toStdString(), TagLib::String::UTF8);
}

// The metadata holds a JPEG or PNG cover only (CoverArt::forM4a).
TagLib::MP4::CoverArt::Format pictureFormat(const QByteArray& bytes) {
    return bytes.startsWith("\x89PNG") ? TagLib::MP4::CoverArt::PNG : TagLib::MP4::CoverArt::JPEG;
}

void writeTags(const QString& path, const QList<MetadataItem>& metadata) {
    if (metadata.isEmpty()) return;
    // false: audio properties are not read, only the tags.
    TagLib::MP4::File file(QFile::encodeName(path).constData(), false);
    if (!file.isValid() || !file.tag()) throw Broken{QStringLiteral("the converted file cannot be tagged")};
    TagLib::MP4::Tag* tag = file.tag();
    for (const MetadataItem& item : metadata) {
        switch (item.identifier) {
        // Each text item replaces its atom with a single value.
        case MetadataIdentifier::songName: tag->setItem("\251nam", TagLib::StringList(tagText(item.value))); break;
        case MetadataIdentifier::artist: tag->setItem("\251ART", TagLib::StringList(tagText(item.value))); break;
        case MetadataIdentifier::album: tag->setItem("\251alb", TagLib::StringList(tagText(item.value))); break;
        case MetadataIdentifier::lyrics: tag->setItem("\251lyr", TagLib::StringList(tagText(item.value))); break;
        case MetadataIdentifier::coverArt: {
            const QByteArray bytes = item.value.toByteArray();
            TagLib::MP4::CoverArtList covers;
            covers.append(
                TagLib::MP4::CoverArt(pictureFormat(bytes), TagLib::ByteVector(bytes.constData(), bytes.size())));
            tag->setItem("covr", covers);
            break;
        }
        }
    }
    // A failed save throws, so transcode removes the part file and no target appears.
    if (!file.save()) throw Broken{QStringLiteral("the converted file's tags cannot be saved")};
}

// One conversion: source decoded, resampled to the encoder's planar floats, cut into the encoder's
// frames, encoded and muxed.
class Conversion {
public:
    Conversion(const Cancellation& cancellation) : cancellation_(cancellation) {}

    // The order matters: openEncoder reads the decoder's rate and layout, and openOutput copies
    // the encoder's parameters into the stream.
    void run(const QByteArray& source, const QByteArray& part) {
        openInput(source);
        openEncoder();
        openOutput(part);
        PacketPtr packet(av_packet_alloc());
        FramePtr frame(av_frame_alloc());
        if (!packet || !frame) throw Broken{errorText(AVERROR(ENOMEM))};
        for (;;) {
            stopIfCancelled();
            const int read = av_read_frame(input_.get(), packet.get());
            if (read == AVERROR_EOF) break;
            // A read cut short by the interrupt callback returns an error; checking the flag first
            // makes it a stop rather than a read failure.
            stopIfCancelled();
            check(read, "read");
            if (packet->stream_index == streamIndex_)
                check(avcodec_send_packet(decoder_.get(), packet.get()), "decode");
            av_packet_unref(packet.get());
            // Draining after every packet keeps avcodec_send_packet from refusing input with
            // EAGAIN, which check would throw.
            receiveDecoded(frame.get());
        }
        // A null packet makes the decoder flush its remaining frames.
        check(avcodec_send_packet(decoder_.get(), nullptr), "decode");
        receiveDecoded(frame.get());
        resample(nullptr, 0);  // what the resampler still holds
        // flushing lets the last frame be shorter than frame_size.
        encodeFromFifo(true);
        check(avcodec_send_frame(encoder_.get(), nullptr), "encode");
        receiveEncoded();
        check(av_write_trailer(output_.get()), "write");
        // Closing here reports a failed final write; OutputDeleter then finds pb null.
        check(avio_closep(&output_->pb), "write");
    }

private:
    void stopIfCancelled() const {
        if (cancellation_.isCancelled()) throw Stopped{};
    }

    void openInput(const QByteArray& source) {
        AVFormatContext* context = avformat_alloc_context();
        if (!context) throw Unavailable{};
        // The const_cast only fits the void* slot; interrupted reads the Cancellation through
        // const.
        context->interrupt_callback = {&interrupted, const_cast<Cancellation*>(&cancellation_)};
        // On failure avformat_open_input frees the context itself, so input_ takes it only after
        // success.
        if (avformat_open_input(&context, source.constData(), nullptr, nullptr) < 0) {
            // An open aborted by the callback is a stop, not an unreadable source.
            stopIfCancelled();
            throw Unavailable{};
        }
        input_.reset(context);
        if (avformat_find_stream_info(context, nullptr) < 0) throw Unavailable{};
        const AVCodec* codec = nullptr;
        streamIndex_ = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (streamIndex_ < 0 || !codec) throw Unavailable{};
        decoder_.reset(avcodec_alloc_context3(codec));
        if (!decoder_) throw Unavailable{};
        if (avcodec_parameters_to_context(decoder_.get(), context->streams[streamIndex_]->codecpar) < 0 ||
            avcodec_open2(decoder_.get(), codec, nullptr) < 0)
            throw Unavailable{};
        // A source with only a channel count gets that count's default layout, which the resampler
        // and encoder need.
        if (decoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&decoder_->ch_layout, decoder_->ch_layout.nb_channels);
    }

    void openEncoder() {
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (!codec) throw Unavailable{};
        encoder_.reset(avcodec_alloc_context3(codec));
        if (!encoder_) throw Unavailable{};
        encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        // The AAC encoder takes at most 96 kHz: hi-res sources are resampled to the nearest rate it takes.
        encoder_->sample_rate = nearestSupportedRate(codec, decoder_->sample_rate);
        check(av_channel_layout_copy(&encoder_->ch_layout, &decoder_->ch_layout), "channels");
        encoder_->bit_rate = bitRate;
        // A time base of one sample makes each pts a sample count, as encodeFromFifo counts them.
        encoder_->time_base = AVRational{1, encoder_->sample_rate};
        encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;  // the MP4 family keeps the codec setup in the header
        check(avcodec_open2(encoder_.get(), codec, nullptr), "encoder");

        SwrContext* resampler = nullptr;
        // Rate and format change in this one step; the layouts are the same on both sides because
        // the encoder copied the decoder's.
        check(swr_alloc_set_opts2(&resampler, &encoder_->ch_layout, encoder_->sample_fmt, encoder_->sample_rate,
                                  &decoder_->ch_layout, decoder_->sample_fmt, decoder_->sample_rate, 0, nullptr),
              "resampler");
        resampler_.reset(resampler);
        check(swr_init(resampler), "resampler");
        // frame_size is known only after avcodec_open2, so the FIFO comes after it. It starts at
        // four encoder frames.
        fifo_.reset(
            av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, encoder_->frame_size * 4));
        if (!fifo_) throw Broken{errorText(AVERROR(ENOMEM))};
        encodeFrame_.reset(av_frame_alloc());
        encodedPacket_.reset(av_packet_alloc());
        if (!encodeFrame_ || !encodedPacket_) throw Broken{errorText(AVERROR(ENOMEM))};
    }

    void openOutput(const QByteArray& part) {
        AVFormatContext* context = nullptr;
        // "ipod" names the M4A muxer outright, since the ".part" ending would not tell FFmpeg the
        // format.
        if (avformat_alloc_output_context2(&context, nullptr, "ipod", part.constData()) < 0 || !context)
            throw Unavailable{};
        output_.reset(context);
        context->interrupt_callback = {&interrupted, const_cast<Cancellation*>(&cancellation_)};
        AVStream* stream = avformat_new_stream(context, nullptr);
        if (!stream) throw Broken{errorText(AVERROR(ENOMEM))};
        // Only a hint: the muxer may pick another time base in avformat_write_header, which is why
        // receiveEncoded rescales.
        stream->time_base = encoder_->time_base;
        check(avcodec_parameters_from_context(stream->codecpar, encoder_.get()), "output");
        // Passing the interrupt callback lets a stop also break off a stuck file write.
        check(avio_open2(&context->pb, part.constData(), AVIO_FLAG_WRITE, &context->interrupt_callback, nullptr),
              "write");
        check(avformat_write_header(context, nullptr), "write");
    }

    void receiveDecoded(AVFrame* frame) {
        for (;;) {
            const int got = avcodec_receive_frame(decoder_.get(), frame);
            // EAGAIN: the decoder wants more input; EOF: it is fully flushed.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            check(got, "decode");
            resample(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame);
            // Encoding after every frame keeps the FIFO near one encoder frame.
            encodeFromFifo(false);
        }
    }

    void resample(const uint8_t** data, int samples) {
        // An upper bound on output for this input plus what the resampler holds; with null data it
        // covers the flush.
        const int room = swr_get_out_samples(resampler_.get(), samples);
        check(room, "resample");
        if (room == 0) return;
        // The buffer only grows: it is reused while room fits, and the sample data is freed before
        // the pointer array.
        if (room > convertedCapacity_) {
            if (converted_) av_freep(&converted_[0]);
            av_freep(&converted_);
            check(av_samples_alloc_array_and_samples(&converted_, nullptr, encoder_->ch_layout.nb_channels, room,
                                                     encoder_->sample_fmt, 0),
                  "resample");
            convertedCapacity_ = room;
        }
        // Example: from 48000 to 44100 Hz, 1024 input samples make about 941 output samples.
        const int made = swr_convert(resampler_.get(), converted_, room, data, samples);
        check(made, "resample");
        if (made > 0 && av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(converted_), made) < made)
            throw Broken{errorText(AVERROR(ENOMEM))};
    }

    void encodeFromFifo(bool flushing) {
        const int frameSize = encoder_->frame_size;
        // Example: with frame_size 1024 and 2500 samples left while flushing, frames of 1024, 1024
        // and 452 go out.
        while (av_audio_fifo_size(fifo_.get()) >= frameSize || (flushing && av_audio_fifo_size(fifo_.get()) > 0)) {
            const int samples = std::min(av_audio_fifo_size(fifo_.get()), frameSize);
            AVFrame* frame = encodeFrame_.get();
            // The frame is reused; unref drops any buffer the encoder still refers to, so
            // av_frame_get_buffer gives fresh memory.
            av_frame_unref(frame);
            frame->nb_samples = samples;
            frame->format = encoder_->sample_fmt;
            frame->sample_rate = encoder_->sample_rate;
            check(av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout), "encode");
            check(av_frame_get_buffer(frame, 0), "encode");
            if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), samples) < samples)
                throw Broken{QStringLiteral("encode: short read")};
            frame->pts = nextPts_;
            nextPts_ += samples;
            check(avcodec_send_frame(encoder_.get(), frame), "encode");
            receiveEncoded();
        }
    }

    void receiveEncoded() {
        AVPacket* packet = encodedPacket_.get();
        for (;;) {
            const int got = avcodec_receive_packet(encoder_.get(), packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            check(got, "encode");
            packet->stream_index = 0;
            // Converts from the encoder's time base to the one the muxer chose for its single
            // stream.
            av_packet_rescale_ts(packet, encoder_->time_base, output_->streams[0]->time_base);
            check(av_interleaved_write_frame(output_.get(), packet), "write");
        }
    }

public:
    // converted_ is not held by a smart pointer, so it is freed here; the other members go in
    // reverse order, output_ before encoder_.
    ~Conversion() {
        if (converted_) av_freep(&converted_[0]);
        av_freep(&converted_);
    }

private:
    const Cancellation& cancellation_;
    std::unique_ptr<AVFormatContext, InputDeleter> input_;
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder_;
    std::unique_ptr<AVCodecContext, CodecDeleter> encoder_;
    std::unique_ptr<SwrContext, ResamplerDeleter> resampler_;
    std::unique_ptr<AVAudioFifo, FifoDeleter> fifo_;
    std::unique_ptr<AVFormatContext, OutputDeleter> output_;
    FramePtr encodeFrame_;
    PacketPtr encodedPacket_;
    // Resampled sample planes, room for convertedCapacity_ samples per channel.
    uint8_t** converted_ = nullptr;
    int convertedCapacity_ = 0;
    int streamIndex_ = -1;
    int64_t nextPts_ = 0;
};

}  // namespace

void transcode(const QString& source, const QString& target, const QList<MetadataItem>& metadata,
               const Cancellation& cancellation) {
    // FFmpeg's notes and warnings (such as the ".part" name) are no news for a user.
    static std::once_flag quiet;
    // Sets the level once per process and never raises a level that is already lower.
    std::call_once(quiet, [] {
        if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
    });
    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray partName = targetName + ".part";
    // Old files are removed first, so a failed run leaves neither a stale target nor a stale part.
    std::remove(targetName.constData());
    std::remove(partName.constData());
    try {
        {
            // The scope ends the Conversion, which closes every FFmpeg context and the file before
            // TagLib opens it.
            Conversion conversion(cancellation);
            conversion.run(QFile::encodeName(source), partName);
        }
        // A stop that came after the last check still prevents tagging and renaming.
        if (cancellation.isCancelled()) throw Stopped{};
        writeTags(QFile::decodeName(partName), metadata);
        // The rename is the last step, so the target name appears only for a converted and tagged
        // file.
        if (std::rename(partName.constData(), targetName.constData()) != 0)
            throw Broken{QStringLiteral("rename: ") + platform::systemErrorText(errno)};
    } catch (const Unavailable&) {
        std::remove(partName.constData());
        throw ExportError::sessionUnavailable();
    } catch (const Stopped&) {
        std::remove(partName.constData());
        throw ExportError::cancelled();
    } catch (const Broken& broken) {
        std::remove(partName.constData());
        if (cancellation.isCancelled()) throw ExportError::cancelled();  // an interrupted read or write
        // The user reads our own words; FFmpeg's go to the log.
        Log::warn(LogText::exportConvertFailed + QFileInfo(source).fileName() + QStringLiteral(": ") + broken.message);
        // message() keeps FFmpeg's text; description() shows the localized words.
        throw ExportError::failed(broken.message);
    }
}

}  // namespace M4aTranscoder
