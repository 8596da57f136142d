#include "screens/library/SearchText.h"
#include "screens/library/SongFilter.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

Song song(const QString& title, const QString& artist, const QString& album, bool recorded = false,
          QStringList categories = {}, const QString& path = {}) {
    Song s;
    s.id = QUuid::createUuid();
    s.title = title;
    s.artist = artist;
    s.album = album;
    s.recorded = recorded;
    s.categories = std::move(categories);
    s.relativePath = path.isEmpty() ? title + ".flac" : path;
    return s;
}

QStringList titles(const QList<Song>& songs) {
    QStringList result;
    for (const Song& s : songs) result.append(s.displayTitle());
    return result;
}

const QString unknownArtist = QStringLiteral("Unknown Artist");
const QString unknownAlbum = QStringLiteral("Unknown Album");
const QString eComposed = QStringLiteral("Caf\u00E9");
const QString eDecomposed = QStringLiteral("Cafe\u0301");

class SongFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        filter.setSongs({
            song("Morning", "Anna", "First Light", false, {"Calm"}),
            song("NIGHT DRIVE", "", "Roads"),
            song("Tagged Unknown", unknownArtist, ""),
            song("Live Set", "Band", "", true, {"Calm", "Party"}),
            song(eDecomposed + " Song", eDecomposed, "Street"),
            song("", "Ghost", "", false, {}, "folder/untitled take.mp3"),
            song(" Spaced", "Duo", "Side A"),
        });
    }

    QStringList select(const std::optional<LibraryFilter>& f, const QString& search = {}) const {
        return titles(filter.select(f, search, unknownArtist, unknownAlbum));
    }

    SongFilter filter;
};

TEST_F(SongFilterTest, SidebarEntriesSelectTheirSongsInLibraryOrder) {
    const QString all = "Morning,NIGHT DRIVE,Tagged Unknown,Live Set," + eDecomposed + " Song,untitled take, Spaced";
    struct Case {
        std::optional<LibraryFilter> filter;
        QString expected;
    } cases[] = {
        {std::nullopt, all},
        {LibraryFilter::all(), all},
        {LibraryFilter::local(), "Morning,NIGHT DRIVE,Tagged Unknown," + eDecomposed + " Song,untitled take, Spaced"},
        {LibraryFilter::recorded(), "Live Set"},
        {LibraryFilter::category("Calm"), "Morning,Live Set"},
        {LibraryFilter::category("calm"), ""},
        {LibraryFilter::category("Party"), "Live Set"},
        // An empty artist and the literal unknown-artist tag are one entry.
        {LibraryFilter::artist(unknownArtist), "NIGHT DRIVE,Tagged Unknown"},
        {LibraryFilter::album(unknownAlbum), "Tagged Unknown,Live Set,untitled take"},
        {LibraryFilter::artist("Anna"), "Morning"},
        {LibraryFilter::artist("anna"), ""},
        // The sidebar lists a name in one form; songs tagged in the other form belong to it too.
        {LibraryFilter::artist(eComposed), eDecomposed + " Song"},
        {LibraryFilter::album("Roads"), "NIGHT DRIVE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(select(c.filter).join(','), c.expected)
            << (c.filter ? c.filter->title().toStdString() : std::string("none"));
}

TEST_F(SongFilterTest, SearchMatchesDisplayNameOrAlbumIgnoringCase) {
    struct Case {
        QString search;
        QString expected;
    } cases[] = {
        {"night", "NIGHT DRIVE"},                  // lower case finds upper case
        {"ANNA - MORN", "Morning"},                // the display name is "artist - title"
        {"first light", "Morning"},                // album only
        {"roads", "NIGHT DRIVE"},
        {"calm", ""},                              // never the categories
        {"flac", ""},                              // never the file name of a song with a title
        {"ghost", "untitled take"},                // a title-less song with an artist is named by the artist
        {"untitled", ""},
        {" drive", "NIGHT DRIVE"},                 // a leading blank matches only after a blank
        {" night", ""},
        {" spaced", " Spaced"},
        {eComposed, eDecomposed + " Song"},        // NFC search, NFD tags
        {"CAF\u00C9", eDecomposed + " Song"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(select(std::nullopt, c.search).join(','), c.expected) << c.search.toStdString();
    EXPECT_EQ(select(LibraryFilter::recorded(), "band").join(','), "Live Set");
    EXPECT_EQ(select(LibraryFilter::recorded(), "anna").join(','), "");
}

TEST_F(SongFilterTest, DecomposedSearchFindsComposedTags) {
    filter.setSongs({song(eComposed, "A", "B")});
    EXPECT_EQ(select(std::nullopt, eDecomposed).join(','), eComposed);
    EXPECT_EQ(select(std::nullopt, "cafe").join(','), "");  // an accent is not ignored
}

// ASCII text takes a shorter road to its key; it must end where the full folding ends.
TEST(SearchTextTest, AsciiKeysAreTheFullFolding) {
    QString every;
    for (char16_t c = 0; c < 0x80; ++c) every.append(QChar(c));
    for (const QString& text : {every, QStringLiteral("Night Drive 42"), QString()}) {
        const QString full = text.normalized(QString::NormalizationForm_C).toUpper().toCaseFolded();
        EXPECT_EQ(SearchText::key(text), full.normalized(QString::NormalizationForm_C)) << text.toStdString();
    }
}

TEST(SearchTextTest, CaseFoldingIsFullAndCanonical) {
    struct Case {
        QString text, search;
        bool contains;
    } cases[] = {
        {"Straße", "STRASSE", true},
        {"STRASSE", "straße", true},
        {"ΣΊΣΥΦΟΣ", "σίσυφος", true},
        {eDecomposed, eComposed.toUpper(), true},
        {"Istanbul", "İstanbul", false},  // not locale-tailored: the dotted capital stays a letter of its own
        {"abc", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchText::contains(c.text, c.search), c.contains)
            << c.text.toStdString() << " / " << c.search.toStdString();
    EXPECT_TRUE(SearchText::equivalent(eComposed, eDecomposed));
    EXPECT_FALSE(SearchText::equivalent(eComposed, eComposed.toUpper()));
}

TEST_F(SongFilterTest, ChangedSongsGetNewFormsAndUnchangedOnesKeepTheirs) {
    EXPECT_EQ(select(std::nullopt, "night").join(','), "NIGHT DRIVE");  // the forms are made
    QList<Song> songs = filter.songs();
    songs[0].album = "Evening Tide";
    songs.removeAt(1);
    filter.setSongs(songs);
    EXPECT_EQ(select(std::nullopt, "evening").join(','), "Morning");
    EXPECT_EQ(select(std::nullopt, "first light").join(','), "");
    EXPECT_EQ(select(std::nullopt, "night").join(','), "");
}

}  // namespace
