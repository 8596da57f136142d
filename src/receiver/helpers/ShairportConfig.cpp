/*
 * Renders the receiver's configuration by substituting placeholders in a template read from the
 * resources or a given path, escaping the text values. The result is saved through QSaveFile, so
 * the target is replaced only when the commit succeeds. Failures are thrown as ConfigError, which
 * carries the localized message key and, for a failed write, the path and the reason.
 */
#include "receiver/helpers/ShairportConfig.h"

#include <QFile>
#include <QSaveFile>

LocalizedText ShairportConfig::ConfigError::localizedDescription() const {
    switch (kind_) {
    case Kind::templateMissing: return LocalizedText::fromKey(QStringLiteral("receiver.error.template_missing"));
    case Kind::writeFailed:
        return LocalizedText::fromKey(QStringLiteral("receiver.error.config_write_failed"), {path_, reason_});
    }
    // Reached only when kind_ holds a value outside the enum; the description is then empty.
    return {};
}

QString ShairportConfig::escapedString(const QString& text) {
    QString out;
    // The extra 8 leave room for a few escapes; the string still grows when more are needed.
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        // A quote or backslash gets a backslash in front, so it cannot end the string or begin an
        // escape: a"b becomes a\"b.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            // Control characters become a two-digit hex escape: a tab, 0x09, becomes "\x09".
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

QString ShairportConfig::render(const QString& templateText, const QString& audioFIFO, const QString& metaFIFO) const {
    QString text = templateText;
    text.replace(QStringLiteral("{{NAME}}"), escapedString(serviceName));
    // Number values go in as plain digits, without quotes or escaping.
    text.replace(QStringLiteral("{{PORT}}"), QString::number(port));
    text.replace(QStringLiteral("{{AUDIO_FIFO}}"), escapedString(audioFIFO));
    text.replace(QStringLiteral("{{META_FIFO}}"), escapedString(metaFIFO));
    text.replace(QStringLiteral("{{VERBOSITY}}"), QString::number(verbosity));
    return text;
}

QString ShairportConfig::write(const QString& to, const QString& audioFIFO, const QString& metaFIFO) const {
    return write(to, audioFIFO, metaFIFO, QString::fromLatin1(templateResource));
}

QString ShairportConfig::write(const QString& to, const QString& audioFIFO, const QString& metaFIFO,
                               const QString& templatePath) const {
    QFile source(templatePath);
    if (!source.open(QIODevice::ReadOnly)) throw ConfigError::templateMissing();
    const QString templateText = QString::fromUtf8(source.readAll());
    // The read error is checked after readAll(), so a template that opens but fails partway
    // through is also reported missing instead of being written in part.
    if (source.error() != QFileDevice::NoError) throw ConfigError::templateMissing();

    QSaveFile file(to);
    if (!file.open(QIODevice::WriteOnly)) throw ConfigError::writeFailed(to, file.errorString());
    const QByteArray bytes = render(templateText, audioFIFO, metaFIFO).toUtf8();
    // On a short write or a failed commit, the QSaveFile discards its temporary file and `to`
    // keeps its former content.
    if (file.write(bytes) != bytes.size() || !file.commit()) throw ConfigError::writeFailed(to, file.errorString());
    return to;
}
