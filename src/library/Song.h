#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One library song. Dates are seconds since 1 January 2001 UTC (see ReferenceDate.h).
struct Song {
    QUuid id;
    QString relativePath;  // below the library folder, "/"-separated, no leading "/"
    QString title;
    QString artist;
    QString album;
    double duration = 0;  // seconds, 0 when unknown
    QStringList categories;
    double dateAdded = 0;
    bool recorded = false;
    std::optional<QString> artworkFile;  // file name in the artwork folder
    qint64 fileSize = 0;
    std::optional<double>
        appleMusicSyncedAt;  // last export to the music collection (the Mac app's name, kept in the index)

    QString displayName() const;   // "artist - title", else whichever of the two is there
    QString displayTitle() const;  // the title, else the file name without its extension
    QString durationText() const;  // "m:ss", "--:--" when there is no length

    // Lower-case extensions the library treats as audio; callers lower-case before they look.
    static const QSet<QString>& audioExtensions();

    // JSON form of the index file. Decoding is strict: a missing or mistyped required key gives none.
    QJsonObject toJson() const;
    static std::optional<Song> fromJson(const QJsonValue& value);

    friend bool operator==(const Song&, const Song&) = default;
};

size_t qHash(const Song& song, size_t seed = 0) noexcept;
