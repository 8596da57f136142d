#pragma once

#include "library/Song.h"

#include <QList>
#include <QSet>
#include <QUuid>

class MusicExport;
class MusicLibrary;
class PlayerEngine;
class Prompt;
class QObject;

// What a song's context menu needs of the screen it opens on: the selection, the services the screen
// holds and the screen's own actions on songs.
class SongMenuHost {
public:
    virtual ~SongMenuHost() = default;

    // The menu's actions do nothing once this object is gone.
    virtual QObject* hostObject() = 0;

    virtual const QSet<QUuid>& selection() const = 0;
    virtual QList<Song> selectedSongs() const = 0;

    virtual MusicLibrary& library() = 0;
    virtual PlayerEngine& player() = 0;
    virtual MusicExport& exporter() = 0;
    virtual Prompt& prompt() = 0;

    virtual void deleteSongs(const QList<Song>& songs) = 0;
    virtual void syncToAppleMusic(const QList<Song>& songs) = 0;
    virtual void share(const QList<Song>& songs, bool withLyrics) = 0;
    virtual void reveal(const QList<Song>& songs) = 0;
    virtual void play(const Song& song) = 0;

protected:
    SongMenuHost() = default;
    SongMenuHost(const SongMenuHost&) = default;
    SongMenuHost& operator=(const SongMenuHost&) = default;
};
