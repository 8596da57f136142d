#pragma once

#include "library/Song.h"
#include "screens/library/LibraryFilter.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The songs a sidebar filter and a search let through, in library order. The comparison forms of every
// song are made when a search or an artist or album first asks for them (the whole list, the fixed
// filters and the categories need none, so a screen's first frame does not wait for them) and kept
// between calls, so a keystroke of the search or a click in the sidebar only compares.
class SongFilter {
public:
    // Takes the library's songs; forms of songs whose texts did not change are kept.
    void setSongs(const QList<Song>& songs);
    const QList<Song>& songs() const { return songs_; }

    // No filter behaves as `all`. An empty artist (album) counts as `unknownArtist` (`unknownAlbum`), so
    // a song whose tag is literally that text joins the same entry. The search is used as typed (not
    // trimmed) and matches the display name or the album, ignoring case; canonically equivalent texts
    // match.
    QList<Song> select(const std::optional<LibraryFilter>& filter, const QString& search, const QString& unknownArtist,
                       const QString& unknownAlbum) const;

    // The same with the library's unknown-artist and unknown-album texts of the current language.
    QList<Song> select(const std::optional<LibraryFilter>& filter, const QString& search) const;

private:
    struct Forms {
        QString title, artist, album, relativePath;  // what the forms were made from
        QString composedArtist, composedAlbum;       // NFC, for the sidebar's equality
        QString nameKey, albumKey;                   // SearchText keys of displayName and album
    };
    static Forms formsOf(const Song& song);
    void makeForms() const;

    QList<Song> songs_;
    mutable QList<Forms> forms_;  // parallel to songs_ once made
    mutable bool formed_ = false;
};
