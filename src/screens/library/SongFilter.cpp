/*
 * Holds the library's songs alongside per-song comparison forms: NFC artist and album, and search
 * keys for the display name and the album. The forms are built only when a select call first needs
 * them. Once forms exist, setSongs keeps them index-aligned with the songs and reuses the forms of
 * songs whose source fields are unchanged. select applies the sidebar filter, then the search, and
 * returns the kept songs in library order.
 */
#include "screens/library/SongFilter.h"

#include "core/Localized.h"
#include "screens/library/SearchText.h"

// The raw fields are kept so setSongs can tell whether these forms are still current for a song.
SongFilter::Forms SongFilter::formsOf(const Song& song) {
    Forms forms;
    forms.title = song.title;
    forms.artist = song.artist;
    forms.album = song.album;
    forms.relativePath = song.relativePath;
    forms.composedArtist = song.artist.normalized(QString::NormalizationForm_C);
    forms.composedAlbum = song.album.normalized(QString::NormalizationForm_C);
    forms.nameKey = SearchText::key(song.displayName());
    forms.albumKey = SearchText::key(song.album);
    return forms;
}

void SongFilter::setSongs(const QList<Song>& songs) {
    // Before any forms exist there is nothing to keep aligned; makeForms builds them all later.
    if (!formed_) {
        songs_ = songs;
        return;
    }
    QHash<QUuid, qsizetype> previous;
    previous.reserve(songs_.size());
    // Maps each old song id to its old index. With duplicate ids, the later index replaces the
    // earlier.
    for (qsizetype i = 0; i < songs_.size(); ++i) previous.insert(songs_.at(i).id, i);

    QList<Forms> forms;
    forms.reserve(songs.size());
    for (const Song& song : songs) {
        const auto found = previous.constFind(song.id);
        if (found != previous.constEnd()) {
            const Forms& old = forms_[*found];
            // Reuse happens only when all four source fields are equal; any other song gets fresh
            // forms, so forms_ lines up index by index with songs_.
            if (old.title == song.title && old.artist == song.artist && old.album == song.album &&
                old.relativePath == song.relativePath) {
                forms.append(old);
                continue;
            }
        }
        forms.append(formsOf(song));
    }
    songs_ = songs;
    forms_ = std::move(forms);
}

void SongFilter::makeForms() const {
    if (formed_) return;
    forms_.clear();
    forms_.reserve(songs_.size());
    for (const Song& song : songs_) forms_.append(formsOf(song));
    formed_ = true;
}

QList<Song> SongFilter::select(const std::optional<LibraryFilter>& filter, const QString& search,
                               const QString& unknownArtist, const QString& unknownAlbum) const {
    const LibraryFilter::Kind kind = filter ? filter->kind() : LibraryFilter::Kind::all;
    const QString name = filter ? filter->name().normalized(QString::NormalizationForm_C) : QString();
    // Chosen by kind; it is used only by the artist and album cases.
    const QString unknown =
        (kind == LibraryFilter::Kind::artist ? unknownArtist : unknownAlbum).normalized(QString::NormalizationForm_C);
    const QString searchKey = SearchText::key(search);
    if (kind == LibraryFilter::Kind::all && searchKey.isEmpty()) return songs_;  // shared, not copied
    // The fixed filters and the categories compare the songs' own fields.
    const bool comparesForms = !searchKey.isEmpty() || kind == LibraryFilter::Kind::artist ||
                               kind == LibraryFilter::Kind::album;
    if (comparesForms) makeForms();

    QList<Song> kept;
    kept.reserve(songs_.size());
    for (qsizetype i = 0; i < songs_.size(); ++i) {
        const Song& song = songs_[i];
        bool selected = true;
        switch (kind) {
        case LibraryFilter::Kind::all: break;
        case LibraryFilter::Kind::local: selected = !song.recorded; break;
        case LibraryFilter::Kind::recorded: selected = song.recorded; break;
        case LibraryFilter::Kind::category: selected = song.categories.contains(filter->name()); break;
        case LibraryFilter::Kind::artist: {
            const QString& artist = forms_.at(i).composedArtist;
            // An empty artist counts as the unknown-artist text, so the unknown entry finds these
            // songs. A song with artist "" matches when the name equals that text.
            selected = (artist.isEmpty() ? unknown : artist) == name;
            break;
        }
        case LibraryFilter::Kind::album: {
            const QString& album = forms_.at(i).composedAlbum;
            selected = (album.isEmpty() ? unknown : album) == name;
            break;
        }
        }
        if (!selected) continue;
        // A search term matches when it occurs in the display-name key or in the album key.
        if (!searchKey.isEmpty() && !forms_.at(i).nameKey.contains(searchKey) &&
            !forms_.at(i).albumKey.contains(searchKey))
            continue;
        kept.append(song);
    }
    return kept;
}

QList<Song> SongFilter::select(const std::optional<LibraryFilter>& filter, const QString& search) const {
    // Supplies the unknown-artist and unknown-album texts of the current language.
    return select(filter, search, localized(QStringLiteral("library.unknown_artist")),
                  localized(QStringLiteral("library.unknown_album")));
}
