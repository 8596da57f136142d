#pragma once

#include "core/AppError.h"

#include <QString>

// Turns a recorded PCM segment (headerless, interleaved signed 32-bit little-endian samples) into a FLAC
// file with 24-bit samples, the total sample count and the MD5 signature in its STREAMINFO.
namespace FlacEncoder {

class EncodeError : public AppError {
public:
    enum class Kind { createFailed, inputOpenFailed, inputReadFailed, setClientFormatFailed, writeFailed };

    // `reason` is the system's error description or the encoder's state.
    static EncodeError createFailed(QString reason, QString path) { return {Kind::createFailed, reason, path}; }
    static EncodeError inputOpenFailed(QString path) { return {Kind::inputOpenFailed, {}, path}; }
    static EncodeError inputReadFailed(QString reason, QString path) { return {Kind::inputReadFailed, reason, path}; }
    static EncodeError setClientFormatFailed(QString reason) { return {Kind::setClientFormatFailed, reason, {}}; }
    static EncodeError writeFailed(QString reason) { return {Kind::writeFailed, reason, {}}; }

    Kind kind() const { return kind_; }
    const QString& reason() const { return reason_; }
    const QString& path() const { return path_; }
    QString description() const override;

private:
    EncodeError(Kind kind, QString reason, QString path)
        : kind_(kind), reason_(std::move(reason)), path_(std::move(path)) {}

    Kind kind_;
    QString reason_;
    QString path_;
};

// Encodes every whole frame of `pcmPath` into `destinationPath` (replacing what is there) and returns
// the number of frames. Throws EncodeError; after a failure no partial destination file is left. The PCM
// file is never changed.
qint64 encode(const QString& pcmPath, const QString& destinationPath, double sampleRate, quint32 channels);

}  // namespace FlacEncoder
