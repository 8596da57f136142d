#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

// One cover image per song in the artwork folder, named "<ID>.png" for PNG bytes and "<ID>.jpg" for
// anything else.
class ArtworkCache {
public:
    explicit ArtworkCache(QString folder) : folder_(std::move(folder)) {}

    // Replaces the song's cached image and returns its file name; none for no bytes (an earlier image
    // stays) or when the file cannot be written.
    std::optional<QString> store(const QByteArray& bytes, const QUuid& id) const;

    bool contains(const QString& fileName) const;
    void remove(const QString& fileName) const;  // failures do not matter

    static QString fileName(const QUuid& id, const QByteArray& bytes);

private:
    QString folder_;
};
