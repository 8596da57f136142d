/*
 * Reads one release from an update feed's JSON and checks each field before the updater relies on
 * it. The version must parse completely, addresses must resolve to http(s) hosts, the archive
 * length must be a whole byte count within a limit, and the signature must decode to an Ed25519
 * signature's size. Any miss throws invalidFeed naming the field.
 */
#include "app/update/UpdateItem.h"

#include "app/update/Ed25519.h"
#include "app/update/UpdateError.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// 2^30 bytes (1 GiB), the largest archive length a feed may announce.
constexpr qint64 kMaxArchiveLength = qint64(1) << 30;

bool isWebAddress(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// A non-string value, or one of only whitespace, counts as missing; the returned text is trimmed.
QString requireText(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString() || value.toString().trimmed().isEmpty())
        throw UpdateError::invalidFeed(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
    return value.toString().trimmed();
}

QUrl requireWebAddress(const QString& text, const QUrl& base, const char* key) {
    const QUrl url = base.resolved(QUrl(text, QUrl::StrictMode));
    if (!isWebAddress(url))
        throw UpdateError::invalidFeed(QStringLiteral("\"%1\" is not an http(s) address").arg(QLatin1String(key)));
    return url;
}

}  // namespace

UpdateItem UpdateItem::fromFeed(const QByteArray& json, const QUrl& feedUrl) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (!document.isObject()) throw UpdateError::invalidFeed(parseError.errorString());
    const QJsonObject feed = document.object();

    UpdateItem item;
    item.displayVersion = requireText(feed, "version");
    qsizetype end = 0;
    item.version = QVersionNumber::fromString(item.displayVersion, &end);
    // end is where parsing stopped, so trailing text is refused: "1.2.3-beta" parses as 1.2.3 with
    // end 5, not 10.
    if (item.version.isNull() || end != item.displayVersion.size())
        throw UpdateError::invalidFeed(QStringLiteral("\"version\" is not a version number"));
    item.notes = feed.value(QLatin1String("notes")).toString();
    if (feed.contains(QLatin1String("downloadPage")))
        item.downloadPage = requireWebAddress(requireText(feed, "downloadPage"), feedUrl, "downloadPage");

    // A missing or non-object "archive" gives an empty object, and the url check below then
    // reports it as missing.
    const QJsonObject archive = feed.value(QLatin1String("archive")).toObject();
    item.archive = requireWebAddress(requireText(archive, "url"), feedUrl, "archive.url");
    const QJsonValue length = archive.value(QLatin1String("length"));
    const double bytes = length.toDouble(-1);
    // The last test refuses fractions: 1.5 becomes 1 as qint64, and 1 differs from 1.5.
    if (!length.isDouble() || bytes < 1 || bytes > double(kMaxArchiveLength) || bytes != double(qint64(bytes)))
        throw UpdateError::invalidFeed(QStringLiteral("\"archive.length\" is not a byte count"));
    item.archiveLength = qint64(bytes);
    const auto signature = QByteArray::fromBase64Encoding(requireText(archive, "signature").toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != Ed25519::signatureBytes)
        throw UpdateError::invalidFeed(QStringLiteral("\"archive.signature\" is not a signature"));
    item.archiveSignature = signature.decoded;
    return item;
}

bool UpdateItem::isNewer(const QVersionNumber& candidate, const QVersionNumber& current) {
    // normalized() drops trailing zeros, so 1.2 and 1.2.0 compare equal and neither counts as
    // newer.
    return QVersionNumber::compare(candidate.normalized(), current.normalized()) > 0;
}
