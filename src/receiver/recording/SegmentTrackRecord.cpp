/*
 * Stores a segment's track as compact JSON in a file beside the segment and reads it back. write()
 * and read() use the same keys. Optional fields are written only when set and read only when they
 * have the expected JSON type. The cover bytes are kept as Base64 text.
 */
#include "receiver/recording/SegmentTrackRecord.h"

#include "library/FileHandle.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace SegmentTrackRecord {

QString pathFor(const QString& pcmPath) {
    QString path = pcmPath;
    // "segment-0007.pcm" becomes "segment-0007.track"; a path without the ".pcm" suffix just gets
    // ".track" appended.
    if (path.endsWith(QLatin1String(".pcm"))) path.chop(4);
    return path + QStringLiteral(".track");
}

bool write(const QString& pcmPath, const TrackInfo& track) {
    QJsonObject record{{QStringLiteral("artist"), track.artist},
                       {QStringLiteral("title"), track.title},
                       {QStringLiteral("album"), track.album}};
    if (track.duration) record.insert(QStringLiteral("duration"), *track.duration);
    if (track.artworkID) record.insert(QStringLiteral("artworkID"), *track.artworkID);
    if (track.artwork) record.insert(QStringLiteral("artwork"), QString::fromLatin1(track.artwork->toBase64()));
    // Nothing reaches the record's path unless commit() succeeds; a failed open or commit returns
    // false.
    QSaveFile file(pathFor(pcmPath));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
    return file.commit();
}

std::optional<TrackInfo> read(const QString& pcmPath) {
    const std::optional<QByteArray> bytes = readWholeFile(pathFor(pcmPath));  // a regular file only
    if (!bytes) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    // Unparseable JSON or a document that is not an object counts as no record.
    if (!document.isObject()) return std::nullopt;
    const QJsonObject record = document.object();
    TrackInfo track;
    // Missing text keys read as empty strings, so a partial record still yields a track.
    track.artist = record.value(QStringLiteral("artist")).toString();
    track.title = record.value(QStringLiteral("title")).toString();
    track.album = record.value(QStringLiteral("album")).toString();
    if (const QJsonValue duration = record.value(QStringLiteral("duration")); duration.isDouble())
        track.duration = duration.toDouble();
    if (const QJsonValue id = record.value(QStringLiteral("artworkID")); id.isString()) track.artworkID = id.toString();
    if (const QJsonValue artwork = record.value(QStringLiteral("artwork")); artwork.isString())
        track.artwork = QByteArray::fromBase64(artwork.toString().toLatin1());
    return track;
}

void remove(const QString& pcmPath) { QFile::remove(pathFor(pcmPath)); }

}  // namespace SegmentTrackRecord
