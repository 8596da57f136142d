#pragma once

#include "core/AppError.h"

#include <QString>

// Why a song's conversion to M4A did not produce a file.
class ExportError : public AppError {
public:
    enum class Kind {
        failed,              // the conversion broke off; carries FFmpeg's message for the log
        sessionUnavailable,  // the source cannot be opened for conversion, or a codec or muxer is missing
        cancelled,           // the user stopped the run during the conversion
    };

    static ExportError failed(QString message) { return ExportError(Kind::failed, std::move(message)); }
    static ExportError sessionUnavailable() { return ExportError(Kind::sessionUnavailable, {}); }
    static ExportError cancelled() { return ExportError(Kind::cancelled, {}); }

    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }
    QString description() const override;  // looked up when read; never FFmpeg's words

private:
    ExportError(Kind kind, QString message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    QString message_;
};
