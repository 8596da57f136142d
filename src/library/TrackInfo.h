#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One recorded track: what the recording chain knows of it and what the FLAC tagger writes.
struct TrackInfo {
    QString artist;
    QString title;
    QString album;
    std::optional<double> duration;  // seconds
    std::optional<QString> artworkID;
    std::optional<QByteArray> artwork;

    // "artist - title" when both are there, else the one that is, else empty.
    QString displayName() const {
        if (!artist.isEmpty() && !title.isEmpty()) return artist + QStringLiteral(" - ") + title;
        return artist.isEmpty() ? title : artist;
    }

    friend bool operator==(const TrackInfo&, const TrackInfo&) = default;
};
