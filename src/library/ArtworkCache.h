#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// One cover image per song in the artwork folder, named "<ID>.png" for PNG bytes and "<ID>.jpg" for
// anything else. An object serves one scan or one batch of file work: it makes the folder once.
class ArtworkCache {
public:
    explicit ArtworkCache(QString folder) : folder_(std::move(folder)) {}

    // Replaces the song's cached image and returns its file name; none for no bytes (an earlier image
    // stays) or when the file cannot be written. Readers see the old image or the new one, never part.
    std::optional<QString> store(const QByteArray& bytes, const QUuid& id);
    // The same for a song that has never had an image here (a new identifier): nothing to replace, and
    // no reader knows the name before it is returned, so the file is written in place.
    std::optional<QString> storeNew(const QByteArray& bytes, const QUuid& id);

    bool contains(const QString& fileName) const;
    void remove(const QString& fileName) const;  // failures do not matter

    // Every file name in the folder, read at once (empty when it cannot be listed).
    QSet<QString> fileNames() const;

    static QString fileName(const QUuid& id, const QByteArray& bytes);

private:
    QString prepare(const QByteArray& bytes, const QUuid& id);

    QString folder_;
    bool folderMade_ = false;
};
