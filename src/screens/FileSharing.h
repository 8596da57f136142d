#pragma once

#include "library/Song.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Sending songs to a nearby device, the Linux stand-in for the Mac's AirDrop: the command a user set in
// the preferences, else KDE Connect to the first reachable device, else the Bluetooth file sender. The
// program is started on its own (never through a shell) and not followed further.
class FileSharing {
public:
    // Preference: a command line; the files are appended as its last arguments.
    static constexpr const char* commandKey = "share.command";

    struct Command {
        QString program;
        QStringList arguments;
        friend bool operator==(const Command&, const Command&) = default;
    };

    // The files to share, in song order: each song's audio file that exists, followed by its lyrics
    // sidecar when `withLyrics` and the sidecar exists.
    static QStringList items(const QList<Song>& songs, const QString& libraryRoot, bool withLyrics);

    // The commands that share `files` (one per file for KDE Connect); empty when no way is available.
    static QList<Command> commandsFor(const QStringList& files);

    // Starts them; false when nothing is available, there is nothing to share or a start failed.
    static bool share(const QStringList& files);
};
