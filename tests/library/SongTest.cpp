/*
 * Checks how Song and LibraryIndex read and write JSON. A library index is a list of songs plus a
 * list of category names. Required keys and types are enforced per song, but a bad song or
 * category is dropped alone and reported. Encoding is compact with sorted keys and writes no null
 * for non-finite numbers, and decoding an encoded index gives an equal one. fullSong sets every
 * field to a value that is easy to lose, and minimalObject is the smallest valid song object.
 */
#include "library/LibraryIndex.h"
#include "library/Song.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Quotes in the title, a slash in the album, a long-digit duration, non-ASCII categories and a
// negative export date all test exact round trips. The size is one past 2^62, which a double
// cannot hold exactly, so an exact round trip needs it kept as an integer.
Song fullSong() {
    Song song;
    song.id = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    song.relativePath = QStringLiteral("Recordings/A/B - 晴天.flac");
    song.title = QStringLiteral("\uFEFF晴天 \"quoted\"");  // a stray byte-order mark from a tag stays
    song.artist = QStringLiteral("B");
    song.album = QStringLiteral("Ü/ber");
    song.duration = 215.49333333333334;
    song.categories = {QStringLiteral("Rock"), QStringLiteral("中文")};
    song.dateAdded = 712345678.9012345;
    song.recorded = true;
    song.artworkFile = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF.png");
    song.fileSize = (qint64(1) << 62) + 1;
    song.appleMusicSyncedAt = -0.001;
    return song;
}

// Every required key is present with empty or zero values and no optional key is set, so each case
// below changes exactly one thing. The id is written in lower case.
QJsonObject minimalObject() {
    return QJsonDocument::fromJson(R"({"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","relativePath":"a.mp3","title":"",
        "artist":"","album":"","duration":0,"categories":[],"dateAdded":60,"recorded":false,"fileSize":10})")
        .object();
}

// The index's categories are always valid, so whether it decodes depends on the song alone.
QByteArray indexWith(const QJsonObject& song) {
    return QJsonDocument(QJsonObject{{"songs", QJsonArray{song}}, {"categories", QJsonArray{"x"}}}).toJson();
}

}  // namespace

TEST(Song, DecodingIsStrictAboutRequiredKeysAndLenientAboutOptionalOnes) {
    const struct {
        const char* name;
        const char* key;
        QJsonValue value;  // undefined removes the key
        bool decodes;
    } cases[] = {
        {"as written", nullptr, {}, true},
        {"unknown key ignored", "comment", "hi", true},
        {"null artwork", "artworkFile", QJsonValue::Null, true},
        {"null export date", "appleMusicSyncedAt", QJsonValue::Null, true},
        {"export date", "appleMusicSyncedAt", 12.5, true},
        {"whole number as a float", "fileSize", 10.0, true},
        {"nil identifier", "id", "00000000-0000-0000-0000-000000000000", true},
        {"no recorded", "recorded", QJsonValue::Undefined, false},
        {"no id", "id", QJsonValue::Undefined, false},
        {"no title", "title", QJsonValue::Undefined, false},
        {"no categories", "categories", QJsonValue::Undefined, false},
        {"no size", "fileSize", QJsonValue::Undefined, false},
        {"no date", "dateAdded", QJsonValue::Undefined, false},
        {"null title", "title", QJsonValue::Null, false},
        {"fractional size", "fileSize", 10.5, false},
        {"size as text", "fileSize", "10", false},
        {"recorded as text", "recorded", "true", false},
        {"braced identifier", "id", "{6f9619ff-8b86-d011-b42d-00c04fc964ff}", false},
        {"short identifier", "id", "6f9619ff-8b86-d011-b42d-00c04fc964f", false},
        {"identifier not hex", "id", "6f9619ff-8b86-d011-b42d-00c04fc964fg", false},
        {"category not text", "categories", QJsonArray{"a", 1}, false},
        {"artwork not text", "artworkFile", 5, false},
        {"export date as text", "appleMusicSyncedAt", "now", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject object = minimalObject();
        // A null key leaves the object as written, an undefined value removes the key, and any
        // other value replaces or adds it.
        if (c.key && c.value.isUndefined())
            object.remove(c.key);
        else if (c.key)
            object.insert(c.key, c.value);
        // Required keys must be present with the right type. fileSize accepts 10.0 but not 10.5 or
        // "10". An id with braces, a missing digit or a non-hex digit fails. Optional keys may be
        // absent or null but not of another type, and unknown keys are ignored.
        EXPECT_EQ(Song::fromJson(object).has_value(), c.decodes);
        // A bad song costs only itself.
        QStringList dropped;
        const auto index = LibraryIndex::decode(indexWith(object), &dropped);
        ASSERT_TRUE(index);
        EXPECT_EQ(index->songs.size(), c.decodes ? 1 : 0);
        EXPECT_EQ(index->categories, QStringList{"x"});
        // A dropped song is reported as "songs[i]", followed by its relativePath when it has one,
        // here "songs[0] a.mp3".
        EXPECT_EQ(dropped, c.decodes ? QStringList{} : QStringList{object.contains("relativePath") ? "songs[0] a.mp3" : "songs[0]"});
    }
    // Absent artworkFile and appleMusicSyncedAt leave both optionals empty, and the lower-case id
    // reads as the same UUID.
    const Song song = *Song::fromJson(minimalObject());
    EXPECT_FALSE(song.artworkFile.has_value());
    EXPECT_FALSE(song.appleMusicSyncedAt.has_value());
    EXPECT_EQ(song.id.toString(QUuid::WithoutBraces), "6f9619ff-8b86-d011-b42d-00c04fc964ff");
}

TEST(Song, EncodesCompactlyWithUpperCaseIdentifiersAndOnlyPresentOptionals) {
    Song song = *Song::fromJson(minimalObject());
    song.dateAdded = 0;
    // The expected text shows no spaces, keys in alphabetical order at both levels, an upper-case
    // id, and absent optionals left out rather than written as null.
    const QByteArray json = LibraryIndex{{song}, {}}.encode();
    EXPECT_EQ(json.toStdString(),
              R"({"categories":[],"songs":[{"album":"","artist":"","categories":[],"dateAdded":0,"duration":0,)"
              R"("fileSize":10,"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","recorded":false,"relativePath":"a.mp3",)"
              R"("title":""}]})");
    // Whole-number dates, positive or negative, are written with no fractional part, as
    // QByteArray::number gives them: "60" and "-60".
    for (double date : {60.0, -60.0}) {
        song.dateAdded = date;
        const QByteArray dated = LibraryIndex{{song}, {}}.encode();
        EXPECT_TRUE(dated.contains("\"dateAdded\":" + QByteArray::number(date))) << dated.toStdString();
    }
}

TEST(Song, ValuesRoundTripExactlyAndNoNonFiniteNumberIsWritten) {
    // Every value of fullSong, the minimal song and an empty category name all survive encoding
    // and decoding unchanged.
    const LibraryIndex index{{fullSong(), *Song::fromJson(minimalObject())}, {"Rock", "", "中文"}};
    EXPECT_EQ(LibraryIndex::decode(index.encode()), index);

    // Older files escape "/" and use lower case; both read the same.
    const QByteArray older = R"({"songs":[{"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","relativePath":"Recordings\/x.flac",
        "title":"t","artist":"","album":"","duration":1.5,"categories":["a\/b"],"dateAdded":-60,"recorded":true,
        "fileSize":1}],"categories":["a\/b"],"version":3})";
    // Escaped slashes read as plain "/", and the extra top-level "version" key is ignored.
    const auto decoded = LibraryIndex::decode(older);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->songs[0].relativePath, "Recordings/x.flac");
    EXPECT_EQ(decoded->categories, QStringList{"a/b"});

    const double inf = std::numeric_limits<double>::infinity();
    Song broken = fullSong();
    broken.duration = std::nan("");
    broken.dateAdded = -inf;
    broken.appleMusicSyncedAt = inf;
    // NaN and the infinities produce no null in the text. Reading back gives 0 for duration and
    // dateAdded and no export date.
    const QByteArray json = LibraryIndex{{broken}, {}}.encode();
    EXPECT_FALSE(json.contains("null")) << json.toStdString();
    const auto back = LibraryIndex::decode(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->songs[0].duration, 0);
    EXPECT_EQ(back->songs[0].dateAdded, 0);
    EXPECT_FALSE(back->songs[0].appleMusicSyncedAt);
}

TEST(LibraryIndex, RejectsWhatIsNotAnIndex) {
    // Each text fails as a whole: empty, cut short, not an object, missing songs or categories,
    // songs not an array, or text after the object. A number too large for a double fails the
    // whole document even inside one song.
    for (const char* json : {"", "{", "[]", "null", "{}", R"({"songs":[]})", R"({"categories":[]})",
                             R"({"songs":{},"categories":[]})", R"({"songs":[],"categories":[]}trailing)",
                             R"({"songs":[{"id":1e999}],"categories":[]})"}) {
        EXPECT_FALSE(LibraryIndex::decode(json)) << json;
    }
    // Entries that are not songs or names are left out one by one.
    QStringList dropped;
    // Entries of the wrong kind are dropped with their positions, songs listed before categories,
    // and the rest still decodes.
    EXPECT_EQ(LibraryIndex::decode(R"({"songs":[null,7],"categories":[1,"a"]})", &dropped), (LibraryIndex{{}, {"a"}}));
    EXPECT_EQ(dropped, (QStringList{"songs[0]", "songs[1]", "categories[0]"}));
    EXPECT_EQ(LibraryIndex::decode(R"({"songs":[],"categories":[]})"), LibraryIndex{});
    // A byte-order mark before the document is skipped, but one inside a category name is kept as
    // U+FEFF.
    EXPECT_EQ(LibraryIndex::decode("\xEF\xBB\xBF" R"({"songs":[],"categories":[")" "\xEF\xBB\xBF" R"("]})"),
              (LibraryIndex{{}, {QString(QChar(0xFEFF))}}));
}

TEST(Song, DisplayTexts) {
    const struct {
        const char* title;
        const char* artist;
        const char* path;
        const char* displayTitle;
        const char* displayName;
    } cases[] = {
        {"T", "A", "x.mp3", "T", "A - T"},
        {"", "A", "x.mp3", "x", "A"},
        {"T", "", "x.mp3", "T", "T"},
        {"", "", "Recordings/Foo.flac", "Foo", "Foo"},
        {"", "", "a.b.flac", "a.b", "a.b"},
        {"", "", "dir.v2/noext", "noext", "noext"},
    };
    // An empty title falls back to the file name without folders or last extension, so "a.b.flac"
    // gives "a.b" and "dir.v2" is not taken as an extension. The display name is "artist - title"
    // when both are set, the artist alone when only it is set, and the display title otherwise.
    for (const auto& c : cases) {
        Song song;
        song.title = c.title;
        song.artist = c.artist;
        song.relativePath = c.path;
        EXPECT_EQ(song.displayTitle(), c.displayTitle) << c.path;
        EXPECT_EQ(song.displayName(), c.displayName) << c.path;
    }
}

TEST(Song, DurationText) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double duration;
        const char* text;
    } cases[] = {{0, "--:--"},  {-1, "--:--"},      {inf, "--:--"},   {std::nan(""), "--:--"}, {0.4, "0:00"},
                 {0.5, "0:01"}, {59.5, "1:00"},     {61.49, "1:01"},  {3725, "62:05"},
                 {1e300, "16666666666666:40"}};
    // Zero, negative or non-finite durations show "--:--". Others round to the nearest second with
    // halves up (0.5 gives 0:01, 59.5 gives 1:00), and minutes are not split into hours, so 3725
    // is 62:05. The last case is 16666666666666 × 60 + 40 = 10^15 seconds, so 1e300 is held to
    // that bound.
    for (const auto& c : cases) {
        Song song;
        song.duration = c.duration;
        EXPECT_EQ(song.durationText(), c.text) << c.duration;
    }
}

TEST(Song, EveryFieldTakesPartInEqualityAndHash) {
    const Song base = fullSong();
    const std::function<void(Song&)> changes[] = {
        [](Song& s) { s.id = QUuid::createUuid(); },
        [](Song& s) { s.relativePath += "x"; },
        [](Song& s) { s.title += "x"; },
        [](Song& s) { s.artist += "x"; },
        [](Song& s) { s.album += "x"; },
        [](Song& s) { s.duration += 1; },
        [](Song& s) { s.categories.swapItemsAt(0, 1); },
        [](Song& s) { s.dateAdded += 1; },
        [](Song& s) { s.recorded = false; },
        [](Song& s) { s.artworkFile.reset(); },
        [](Song& s) { s.fileSize -= 1; },
        [](Song& s) { s.appleMusicSyncedAt.reset(); },
    };
    // Each change alters one field of fullSong, reordering categories included, and must make both
    // == and qHash differ. A second fullSong must match in both, so nothing varying between calls
    // enters either.
    for (size_t i = 0; i < std::size(changes); ++i) {
        Song changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << i;
        EXPECT_NE(qHash(changed), qHash(base)) << i;
    }
    EXPECT_EQ(fullSong(), base);
    EXPECT_EQ(qHash(fullSong()), qHash(base));
}
