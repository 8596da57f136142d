#pragma once

#include <QByteArray>
#include <QQuickAsyncImageProvider>
#include <QString>

#include <optional>

class QQmlEngine;

// Covers for image views ("image://artwork/<key>", or "...?corners=<pixels>" for rounded corners),
// decoded off the main thread, scaled to cover the size the view asks for and cut to it. The views'
// models publish the bytes under a key made from their content; the last few published covers are
// kept. Bytes that do not decode end the request with an error, and the view shows its placeholder.
class ArtworkProvider : public QQuickAsyncImageProvider {
public:
    static constexpr const char* providerId = "artwork";

    // Adds the provider to an engine that loads the screens.
    static void install(QQmlEngine& engine);

    // The address of a cover for a view; empty when there is none.
    static QString publish(const std::optional<QByteArray>& data);
    // The same under a key that names the content, made where hashing a large cover costs no frame.
    static QString publish(const std::optional<QByteArray>& data, const QString& key);

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // The bytes published under a key, when they are still kept.
    static std::optional<QByteArray> bytesFor(const QString& key);
};
