#pragma once

#include "library/AudioMetadata.h"
#include "library/MusicLibrary.h"
#include "support/TempHome.h"

#include <QHash>
#include <QString>

#include <memory>

// A real music library in a temporary home. Files added here hold a few bytes; their tags come from the
// table the test fills, read through the library's own scan. Other files below the library folder (real
// audio a test copied or imported) have their tags read from the file.
class LibraryFixture {
public:
    LibraryFixture();
    ~LibraryFixture();

    // Records the file's tags and writes it below the library folder (at the first library() call when
    // it comes before, in the order of the calls). A path below "Recordings/" makes a recording.
    void addFile(const QString& relativePath, const QString& title, const QString& artist = {},
                 const QString& album = {}, double duration = 180, std::optional<QByteArray> artwork = std::nullopt);
    // Opens and scans the library (once), or rescans it; returns when the songs are published.
    MusicLibrary& library();
    void rescan();

    const Song& song(const QString& title) const;  // by displayTitle; fails the test when missing
    QString root() const { return root_; }
    QString trash() const { return home_.dataDir() + "/Trash/files"; }

private:
    void write(const QString& relativePath);

    TempHome home_;
    QStringList pending_;
    QString root_;
    QHash<QString, AudioMetadata::Info> tags_;
    std::unique_ptr<MusicLibrary> library_;
};
