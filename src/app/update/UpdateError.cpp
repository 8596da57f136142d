/*
 * Builds each UpdateError case through a named factory and turns it into the user's text by
 * looking up one localized key per kind. The key gets the detail as its argument, or both byte
 * counts for a length mismatch.
 */
#include "app/update/UpdateError.h"

#include "core/Localized.h"

UpdateError UpdateError::fetchFailed(const QString& detail) { return {Kind::fetchFailed, detail}; }
UpdateError UpdateError::badFeedSignature() { return {Kind::badFeedSignature, {}}; }
UpdateError UpdateError::invalidFeed(const QString& detail) { return {Kind::invalidFeed, detail}; }
UpdateError UpdateError::badArchiveSignature() { return {Kind::badArchiveSignature, {}}; }
// Only this case carries numbers; received and expected stay 0 for every other kind.
UpdateError UpdateError::archiveLength(qint64 received, qint64 expected) {
    UpdateError error(Kind::archiveLength, {});
    error.received_ = received;
    error.expected_ = expected;
    return error;
}
UpdateError UpdateError::unpackFailed(const QString& detail) { return {Kind::unpackFailed, detail}; }
UpdateError UpdateError::installFailed(const QString& detail) { return {Kind::installFailed, detail}; }

// The signature kinds take no argument because their factories store no detail.
QString UpdateError::description() const {
    switch (kind_) {
    case Kind::fetchFailed: return localized(QStringLiteral("update.error.fetch"), detail_);
    case Kind::badFeedSignature: return localized(QStringLiteral("update.error.feed_signature"));
    case Kind::invalidFeed: return localized(QStringLiteral("update.error.invalid_feed"), detail_);
    case Kind::badArchiveSignature: return localized(QStringLiteral("update.error.archive_signature"));
    case Kind::archiveLength:
        return localized(QStringLiteral("update.error.archive_length"), QString::number(received_),
                         QString::number(expected_));
    case Kind::unpackFailed: return localized(QStringLiteral("update.error.unpack"), detail_);
    case Kind::installFailed: return localized(QStringLiteral("update.error.install"), detail_);
    }
    // Reached only if kind_ holds a value outside the enumerators, since every case above returns.
    return {};
}
