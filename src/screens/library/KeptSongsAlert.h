#pragma once

#include "library/MusicLibrary.h"

#include <QList>
#include <QString>

// What the user is told when a delete leaves songs in the library because their files could not be
// moved to the Trash: for each song why, in the language of the moment.
struct KeptSongsAlert {
    QString title;
    QString message;

    static KeptSongsAlert of(const QList<MusicLibrary::KeptSong>& kept);
};
