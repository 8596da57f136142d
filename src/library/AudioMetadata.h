#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads the title, artist, album, length and cover picture of an audio file. FLAC files are read from
// their metadata blocks; every other format, and FLAC files that name neither title nor artist, through
// FFmpeg. Reading never fails outward: what cannot be read stays empty (duration 0).
namespace AudioMetadata {

struct Info {
    QString title;
    QString artist;
    QString album;
    double duration = 0;  // seconds
    std::optional<QByteArray> artwork;

    friend bool operator==(const Info&, const Info&) = default;
};

// readFlac for a ".flac" file (any letter case) when it gives a result, else readGeneric.
Info read(const QString& path);
// None when the file cannot be opened or does not start with "fLaC".
std::optional<Info> readFlac(const QString& path);
Info readGeneric(const QString& path);

}  // namespace AudioMetadata
