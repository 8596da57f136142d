/*
 * Encodes a headerless PCM file into FLAC through libFLAC's stream encoder, whose write, seek and
 * tell callbacks work on a FileHandle held in Destination. encode removes any old destination
 * file, then encodeInto creates it, starts the encoder at 24 bits and compression level 5, and
 * feeds it blocks of up to 8192 frames read from the PCM. It then finishes the encoder and closes
 * the file. Each failure throws an EncodeError, and encode removes the destination before
 * rethrowing. A failed write or seek stores the system's text in Destination, so the error names
 * that text rather than the encoder state.
 */
#include "library/FlacEncoder.h"

#include "library/FileHandle.h"

#include <QtEndian>

#include <FLAC/stream_encoder.h>

#include <cmath>
#include <memory>
#include <vector>

namespace FlacEncoder {
namespace {

// Frames per read; the sample buffer holds framesPerBlock × channels samples, e.g. 16384 for
// stereo.
constexpr qint64 framesPerBlock = 8192;
constexpr unsigned bitsPerSample = 24;
constexpr unsigned compressionLevel = 5;

// The destination as the encoder's callbacks see it; the first write failure is kept for the error text.
struct Destination {
    FileHandle file;
    QString writeError;
};

FLAC__StreamEncoderWriteStatus writeBytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t,
                                          uint32_t, void* context) {
    auto* destination = static_cast<Destination*>(context);
    // After the first failure every later write is refused at once, so writeError keeps the first
    // cause.
    if (!destination->writeError.isEmpty()) return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    if (destination->file.writeAll(buffer, qint64(bytes))) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    destination->writeError = destination->file.errorText();
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

FLAC__StreamEncoderSeekStatus seekTo(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* context) {
    auto* destination = static_cast<Destination*>(context);
    if (destination->file.seek(qint64(offset))) return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    // A failed seek also fills writeError, and writeBytes then refuses every further write.
    destination->writeError = destination->file.errorText();
    return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus tellPosition(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* context) {
    auto* destination = static_cast<Destination*>(context);
    const qint64 position = destination->file.position();
    if (position < 0) return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
    *offset = FLAC__uint64(position);
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};
using Encoder = std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter>;

QString encoderState(const FLAC__StreamEncoder* encoder) {
    // Indexes libFLAC's table of state names by the current state value.
    return QString::fromLatin1(FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(encoder)]);
}

// What went wrong inside the encoder: the system's text when writing the file failed, else its state.
QString encoderFailure(const FLAC__StreamEncoder* encoder, const Destination& destination) {
    return destination.writeError.isEmpty() ? encoderState(encoder) : destination.writeError;
}

unsigned validSampleRate(double sampleRate) {
    // 0 is refused by the encoder's own check, which then names the fault.
    if (!std::isfinite(sampleRate) || sampleRate < 1 || sampleRate > FLAC__MAX_SAMPLE_RATE) return 0;
    // std::lround rounds halves away from zero: 44100.4 gives 44100, and 47999.5 gives 48000.
    return unsigned(std::lround(sampleRate));
}

Encoder startEncoder(Destination& destination, double sampleRate, quint32 channels) {
    Encoder encoder(FLAC__stream_encoder_new());
    if (!encoder) throw EncodeError::setClientFormatFailed(QStringLiteral("FLAC__stream_encoder_new"));
    // A bad channel count or rate is reported through the status of init_stream rather than by
    // these setters.
    FLAC__stream_encoder_set_channels(encoder.get(), channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder.get(), bitsPerSample);
    FLAC__stream_encoder_set_sample_rate(encoder.get(), validSampleRate(sampleRate));
    FLAC__stream_encoder_set_compression_level(encoder.get(), compressionLevel);
    const FLAC__StreamEncoderInitStatus status =
        FLAC__stream_encoder_init_stream(encoder.get(), writeBytes, seekTo, tellPosition, nullptr, &destination);
    if (status == FLAC__STREAM_ENCODER_INIT_STATUS_OK) return encoder;
    // Initialising already writes the stream start, so a file write failure there is named before
    // any status.
    if (!destination.writeError.isEmpty()) throw EncodeError::writeFailed(destination.writeError);
    // This status carries no detail of its own; the encoder state holds it.
    if (status == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR) {
        throw EncodeError::setClientFormatFailed(encoderState(encoder.get()));
    }
    throw EncodeError::setClientFormatFailed(QString::fromLatin1(FLAC__StreamEncoderInitStatusString[status]));
}

// Reads whole frames of the PCM file and feeds them to the encoder; returns the frame count.
qint64 encodeFrames(FileHandle& pcm, const QString& pcmPath, FLAC__StreamEncoder* encoder,
                    const Destination& destination, quint32 channels) {
    // Each sample takes 4 bytes, so a stereo frame takes 8.
    const qint64 bytesPerFrame = 4 * qint64(channels);
    std::vector<FLAC__int32> samples(size_t(framesPerBlock * channels));
    qint64 total = 0;
    for (;;) {
        const qint64 bytes = pcm.read(samples.data(), framesPerBlock * bytesPerFrame);
        if (bytes < 0) throw EncodeError::inputReadFailed(pcm.errorText(), pcmPath);
        // For stereo, a read of 20 bytes gives 2 frames, and the last 4 bytes are ignored.
        const qint64 frames = bytes / bytesPerFrame;  // a trailing partial frame is dropped
        if (frames == 0) break;
        FLAC__int32* data = samples.data();
        const qint64 count = frames * channels;
        // Converted in place; on a little-endian host this changes nothing.
        qFromLittleEndian<qint32>(data, count, data);
        // The shift is arithmetic and keeps the sign: 0x12345678 becomes 0x123456, and -256
        // becomes -1.
        for (qint64 i = 0; i < count; ++i) data[i] >>= 8;  // the 24 most significant bits
        if (!FLAC__stream_encoder_process_interleaved(encoder, data, unsigned(frames))) {
            throw EncodeError::writeFailed(encoderFailure(encoder, destination));
        }
        total += frames;
        // A read shorter than a full block is taken as the end of the input, which saves one empty
        // read.
        if (frames < framesPerBlock) break;
    }
    return total;
}

qint64 encodeInto(const QString& pcmPath, const QString& destinationPath, double sampleRate, quint32 channels) {
    Destination destination{FileHandle::create(destinationPath, false), {}};
    if (!destination.file.isOpen()) {
        throw EncodeError::createFailed(destination.file.errorText(), destinationPath);
    }
    // The encoder is declared after destination, so it is destroyed first, while the context its
    // callbacks use is still alive. An exception thrown after this line also goes through that
    // order.
    Encoder encoder = startEncoder(destination, sampleRate, channels);
    FileHandle pcm = FileHandle::openForReading(pcmPath);
    if (!pcm.isOpen()) throw EncodeError::inputOpenFailed(pcmPath);
    const qint64 total = encodeFrames(pcm, pcmPath, encoder.get(), destination, channels);
    // Finishing writes the last frame and the final STREAMINFO; its failure is a failed encode.
    if (!FLAC__stream_encoder_finish(encoder.get())) {
        throw EncodeError::writeFailed(encoderFailure(encoder.get(), destination));
    }
    // Close failures, such as a failed flush, count as write failures.
    if (!destination.file.close()) throw EncodeError::writeFailed(destination.file.errorText());
    return total;
}

}  // namespace

// Joins the kind's fixed text with the reason and the path; inputOpenFailed has no reason, and the
// last two kinds have no path.
QString EncodeError::description() const {
    switch (kind_) {
    case Kind::createFailed:
        return QStringLiteral("创建 FLAC 文件失败（") + reason_ + QStringLiteral("，路径 ") + path_ +
               QStringLiteral("）");
    case Kind::inputOpenFailed: return QStringLiteral("无法读取临时 PCM：") + path_;
    case Kind::inputReadFailed:
        return QStringLiteral("无法读取临时 PCM：") + path_ + QStringLiteral("（") + reason_ + QStringLiteral("）");
    case Kind::setClientFormatFailed: return QStringLiteral("设置输入格式失败（") + reason_ + QStringLiteral("）");
    case Kind::writeFailed: return QStringLiteral("写入 FLAC 失败（") + reason_ + QStringLiteral("）");
    }
    // Reached only for a kind_ outside the enum's values.
    return reason_;
}

qint64 encode(const QString& pcmPath, const QString& destinationPath, double sampleRate, quint32 channels) {
    // Clears the path first, so the new file starts empty and a failure never leaves the old file
    // behind.
    removeFileQuietly(destinationPath);
    try {
        return encodeInto(pcmPath, destinationPath, sampleRate, channels);
    } catch (const EncodeError&) {
        // A partial file would be listed as a song by the next library scan.
        removeFileQuietly(destinationPath);
        // The bare throw rethrows the caught EncodeError unchanged.
        throw;
    }
}

}  // namespace FlacEncoder
