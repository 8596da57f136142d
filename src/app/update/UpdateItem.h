#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <optional>

// One release as a signed update feed names it.
struct UpdateItem {
    QVersionNumber version;
    QString displayVersion;  // the version as the feed writes it
    QString notes;
    QUrl archive;  // resolved against the feed's address; http or https
    qint64 archiveLength = 0;
    QByteArray archiveSignature;  // Ed25519 over the archive's bytes
    std::optional<QUrl> downloadPage;

    // The feed's JSON text (already checked against its signature) read against the feed's own address.
    // Throws UpdateError::invalidFeed naming what is missing or wrong.
    static UpdateItem fromFeed(const QByteArray& json, const QUrl& feedUrl);

    // True when `candidate` is a later version than `current` ("0.10.0" is later than "0.9.2").
    static bool isNewer(const QVersionNumber& candidate, const QVersionNumber& current);
};
