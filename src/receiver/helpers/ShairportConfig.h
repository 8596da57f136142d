#pragma once

#include "core/AppError.h"

#include <QString>

// The receiver program's configuration, written from the template in the resources before every start.
struct ShairportConfig {
    class ConfigError : public AppError {
    public:
        enum class Kind { templateMissing, writeFailed };

        static ConfigError templateMissing() { return ConfigError(Kind::templateMissing, {}, {}); }
        static ConfigError writeFailed(QString path, QString reason) {
            return ConfigError(Kind::writeFailed, std::move(path), std::move(reason));
        }

        Kind kind() const { return kind_; }
        QString description() const override { return localizedDescription().text(); }
        LocalizedText localizedDescription() const override;

    private:
        ConfigError(Kind kind, QString path, QString reason)
            : kind_(kind), path_(std::move(path)), reason_(std::move(reason)) {}

        Kind kind_;
        QString path_;
        QString reason_;
    };

    static constexpr const char* templateResource = ":/receiver/shairport-sync.conf.template";

    QString serviceName;
    int port = 0;
    int verbosity = 0;

    // Fills the template and replaces `to` atomically, so a reader never sees half a file. Returns `to`.
    QString write(const QString& to, const QString& audioFIFO, const QString& metaFIFO) const;
    QString write(const QString& to, const QString& audioFIFO, const QString& metaFIFO,
                  const QString& templatePath) const;

    // Replaces "{{NAME}}", "{{PORT}}", "{{AUDIO_FIFO}}", "{{META_FIFO}}", "{{VERBOSITY}}" in that order,
    // each step on the result of the one before. Text values are escaped for the configuration's
    // quoted strings, so a name or path can never end its string early.
    QString render(const QString& templateText, const QString& audioFIFO, const QString& metaFIFO) const;

    // A text as the body of a double-quoted configuration string.
    static QString escapedString(const QString& text);
};
