#include "screens/shared/ArtworkProvider.h"

#include "screens/shared/ArtworkImage.h"

#include <QCryptographicHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QRunnable>
#include <QThreadPool>
#include <QUrlQuery>

#include <utility>

namespace {

// The covers published last, newest at the end. A few are enough: the player bar, the now-playing
// panel and the record screen show at most two different covers at a time.
constexpr qsizetype keptCovers = 6;
// Guards covers, which publish writes and pool threads read through bytesFor.
QMutex coversLock;
QList<std::pair<QString, QByteArray>> covers;

// Decodes on a pool thread and hands the image to its response on the response's thread, so the
// response the engine deletes is never touched by the pool.
class CoverDecoding : public QObject, public QRunnable {
    Q_OBJECT

public:
    CoverDecoding(QString key, QSize requestedSize, double cornerRadius)
        : key_(std::move(key)), requestedSize_(requestedSize), cornerRadius_(cornerRadius) {}

    void run() override {
        // A key pushed out of the store since it was published gives nullopt here, so the image is
        // null and the response ends with an error.
        QImage image = ArtworkImage::decode(ArtworkProvider::bytesFor(key_));
        // An invalid or empty requested size keeps the decoded image at its own size, with no
        // rounding.
        if (!image.isNull() && requestedSize_.isValid() && !requestedSize_.isEmpty())
            image = ArtworkImage::fitRounded(image, requestedSize_, cornerRadius_);
        Q_EMIT decoded(image);
    }

Q_SIGNALS:
    void decoded(const QImage& image);

private:
    const QString key_;
    const QSize requestedSize_;
    const double cornerRadius_;
};

class CoverResponse : public QQuickImageResponse {
public:
    CoverResponse(const QString& key, QSize requestedSize, double cornerRadius) {
        // The runnable has no parent; with QRunnable's default auto-delete, the pool frees it
        // after run() returns.
        auto* decoding = new CoverDecoding(key, requestedSize, cornerRadius);
        connect(
            decoding, &CoverDecoding::decoded, this,
            [this](const QImage& image) {
                image_ = image;
                if (image_.isNull()) error_ = QStringLiteral("the cover does not decode as an image");
                Q_EMIT finished();
            },
            Qt::QueuedConnection);
        QThreadPool::globalInstance()->start(decoding);
    }

    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }
    QString errorString() const override { return error_; }

private:
    QImage image_;
    QString error_;
};

}  // namespace

void ArtworkProvider::install(QQmlEngine& engine) {
    if (!engine.imageProvider(QLatin1String(providerId)))
        engine.addImageProvider(QLatin1String(providerId), new ArtworkProvider);
}

QString ArtworkProvider::publish(const std::optional<QByteArray>& data) {
    if (!data || data->isEmpty()) return {};
    return publish(data, QString::fromLatin1(QCryptographicHash::hash(*data, QCryptographicHash::Sha1).toHex()));
}

QString ArtworkProvider::publish(const std::optional<QByteArray>& data, const QString& key) {
    if (!data || data->isEmpty() || key.isEmpty()) return {};
    {
        QMutexLocker locker(&coversLock);
        // Publishing an existing key again moves it to the newest end instead of keeping two
        // copies.
        covers.removeIf([&](const auto& cover) { return cover.first == key; });
        covers.append({key, *data});
        while (covers.size() > keptCovers) covers.removeFirst();
    }
    return QStringLiteral("image://%1/%2").arg(QLatin1String(providerId), key);
}

std::optional<QByteArray> ArtworkProvider::bytesFor(const QString& key) {
    QMutexLocker locker(&coversLock);
    for (const auto& cover : covers)
        if (cover.first == key) return cover.second;
    return std::nullopt;
}

QQuickImageResponse* ArtworkProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
    // The id is what follows the provider name; for "abc?corners=8" the key is "abc" and the
    // corners are 8.
    const qsizetype query = id.indexOf(QLatin1Char('?'));
    const double corners =
        query < 0 ? 0 : QUrlQuery(id.mid(query + 1)).queryItemValue(QStringLiteral("corners")).toDouble();
    // With no '?', query is -1, and left(-1) returns the whole id as the key.
    return new CoverResponse(id.left(query), requestedSize, corners);
}

#include "ArtworkProvider.moc"
