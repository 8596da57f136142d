/*
 * Tests LyricsParser, which reads LRC text into Lyrics and writes time and text entries back as
 * LRC, along with the Lyrics type's active-line lookup, equality and line identifiers.
 * checkLrcCases runs one table, lrcCases, under the default locale and again with both the C
 * library and Qt set to German. Any number reading or formatting that followed the locale would
 * then break the decimal-comma and formatting cases. Read cases check parse, write cases check
 * serialize, and both cases check both on the same text and entries.
 */
#include "core/Lyrics.h"
#include "library/LyricsParser.h"

#include <QLocale>
#include <QSet>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

using Entry = LyricsParser::Entry;

// Switches the C library and Qt to German number formats ("0,5") for one scope.
class ProcessLocale {
public:
    // Saves the current C locale and Qt default for the destructor. Qt gets the part before the
    // dot, so "de_DE.UTF-8" becomes "de_DE".
    explicit ProcessLocale(const char* name) : previousQt_(QLocale()) {
        // Copied into a std::string because a later setlocale call may overwrite the string the
        // returned pointer refers to.
        previousC_ = std::setlocale(LC_ALL, nullptr);
        // Records whether the C library has the locale; the test stops when it does not.
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
        QLocale::setDefault(QLocale(QString::fromLatin1(name).section(QLatin1Char('.'), 0, 0)));
    }
    ~ProcessLocale() {
        // Restores both locales so later tests run under the earlier settings.
        std::setlocale(LC_ALL, previousC_.c_str());
        QLocale::setDefault(previousQt_);
    }
    bool ok() const { return ok_; }

private:
    std::string previousC_;
    QLocale previousQt_;
    bool ok_ = false;
};

// Drops each line's identifier, so parsed lines compare as plain time and text pairs.
QList<Entry> entriesOf(const Lyrics& lyrics) {
    QList<Entry> entries;
    for (const LyricLine& line : lyrics.lines) entries.append({line.time, line.text});
    return entries;
}

// Times compare with exact double equality, so parsed values must match the expected ones bit for
// bit.
bool sameEntries(const QList<Entry>& a, const QList<Entry>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!(a[i].time == b[i].time && a[i].text == b[i].text)) return false;
    return true;
}

std::string describe(const QList<Entry>& entries) {
    std::string out;
    for (const Entry& e : entries) out += "(" + std::to_string(e.time) + ", \"" + e.text.toStdString() + "\") ";
    return out;
}

enum class Way { read, write, both };

struct LrcCase {
    const char* name;
    Way way;
    QString lrc;
    QList<Entry> lines;
    bool synced;
};

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

const QList<LrcCase> lrcCases = {
    // Reading.
    {"two fraction digits", Way::read, "[00:12.34]Hello", {{12.34, "Hello"}}, true},
    {"three fraction digits", Way::read, "[00:12.345]x", {{12.345, "x"}}, true},
    {"no fraction", Way::read, "[00:12]x", {{12, "x"}}, true},
    {"one fraction digit is hundredths", Way::read, "[00:12.5]x", {{12.05, "x"}}, true},
    {"colon before the fraction", Way::read, "[1:02:03]x", {{62.03, "x"}}, true},
    {"dots only", Way::read, "[01.02.03]x", {{62.03, "x"}}, true},
    {"empty fields dropped", Way::read, "[01::02]x", {{62, "x"}}, true},
    {"seconds past 59", Way::read, "[1:75]x", {{135, "x"}}, true},
    {"fraction that is no number ignored", Way::read, "[00:01.x]a", {{1, "a"}}, true},
    {"fields after the third ignored", Way::read, "[00:01.5.7]a", {{1.05, "a"}}, true},
    {"negative time clamped", Way::read, "[-1:30]x", {{0, "x"}}, true},
    {"not-a-number time becomes 0", Way::read, "[nan:00]x", {{0, "x"}}, true},
    {"huge minutes", Way::read, "[99999999999999999999:00]x", {{6e21, "x"}}, true},
    {"overflowing minutes", Way::read, "[1e999:00]x", {{kInf, "x"}}, true},
    {"several tags, then sorted", Way::read, "[00:10.00][00:40.00]Chorus\n[00:20.00]Verse",
     {{10, "Chorus"}, {20, "Verse"}, {40, "Chorus"}}, true},
    {"equal times keep file order", Way::read, "[00:02.00]b\n[00:01.00]a\n[00:02.00]c",
     {{1, "a"}, {2, "b"}, {2, "c"}}, true},
    {"metadata dropped, bad tag leaves plain text", Way::read, "[ar:Artist]\n[offset:200]\n[xx]Hello",
     {{0, "Hello"}}, false},
    {"plain lines dropped beside timed ones", Way::read, "plain\n[00:01.00]timed", {{1, "timed"}}, true},
    {"plain lyrics keep file order", Way::read, "  one \n\n\ttwo", {{0, "one"}, {0, "two"}}, false},
    {"no closing bracket", Way::read, "[00:05.00", {{0, "[00:05.00"}}, false},
    {"open tag after a time", Way::read, "[00:01.00][oops", {{1, "[oops"}}, true},
    {"tag alone", Way::read, "[00:03.00]", {{3, ""}}, true},
    {"tags only at the start", Way::read, "[00:01.00]a [00:02.00]b", {{1, "a [00:02.00]b"}}, true},
    {"blank after a tag ends the tags", Way::read, "[00:01.00] [00:02.00]b", {{1, "[00:02.00]b"}}, true},
    {"blanks around the line", Way::read, "\t [00:01.00]  x  ", {{1, "x"}}, true},
    {"blank inside a number", Way::read, "[ 00:01.00]x", {{0, "x"}}, false},
    {"positive offset", Way::read, "[offset:+1500]\n[00:01.00]a", {{2.5, "a"}}, true},
    {"negative offset clamps", Way::read, "[offset:-2000]\n[00:01.00]a", {{0, "a"}}, true},
    {"offset in any case, blanks inside", Way::read, "[OFFSET: 500 ]\n[00:01.00]a", {{1.5, "a"}}, true},
    {"CR LF", Way::read, "[00:01.00]a\r\n[00:02.00]b", {{1, "a"}, {2, "b"}}, true},
    {"Unicode line separators", Way::read, QString::fromUtf16(u"[00:01.00]a\u2028[00:02.00]b\u0085[00:03.00]c"),
     {{1, "a"}, {2, "b"}, {3, "c"}}, true},
    {"decimal comma is no number", Way::read, "[00:0,5]x", {{0, "x"}}, false},
    {"decimal comma offset is no offset", Way::read, "[offset:0,5]\n[00:01.00]a", {{1, "a"}}, true},
    {"empty text", Way::read, "", {}, false},
    {"blank lines only", Way::read, " \n\r\n\t", {}, false},
    // Writing.
    {"hundredths of the decimal time", Way::write, "[00:12.34]a\n[01:01.50]b\n[00:00.29]c\n[01:01.01]d",
     {{12.34, "a"}, {61.5, "b"}, {0.29, "c"}, {61.01, "d"}}, true},
    {"hundredths truncated", Way::write, "[00:00.99]x\n[00:12.34]y", {{0.999, "x"}, {12.349999, "y"}}, true},
    {"within half a microsecond of the next second", Way::write, "[00:01.00]x\n[01:00.00]y",
     {{0.9999996, "x"}, {59.9999999, "y"}}, true},
    {"negative written as 0", Way::write, "[00:00.00]neg", {{-3, "neg"}}, true},
    {"NaN written as 0", Way::write, "[00:00.00]", {{kNaN, ""}}, true},
    {"infinity capped", Way::write, "[153722867280912913:04.00]x", {{kInf, "x"}}, true},
    {"text unchanged", Way::write, "[00:01.00] spaced [x] ", {{1, " spaced [x] "}}, true},
    {"nothing", Way::write, "", {}, true},
    // Both ways.
    {"minutes past 99", Way::both, "[100:00.00]x", {{6000, "x"}}, true},
    {"a text opening with a bracket is set off", Way::both, "[00:01.00] [00:02.00]b\n[00:03.00] [Chorus] la",
     {{1, "[00:02.00]b"}, {3, "[Chorus] la"}}, true},
    {"canonical lines", Way::both, "[00:00.00]\n[01:01.50]b\n[59:59.50]end", {{0, ""}, {61.5, "b"}, {3599.5, "end"}}, true},
};

void checkLrcCases() {
    for (const LrcCase& c : lrcCases) {
        SCOPED_TRACE(c.name);
        if (c.way != Way::write) {
            const Lyrics lyrics = LyricsParser::parse(c.lrc);
            EXPECT_TRUE(sameEntries(entriesOf(lyrics), c.lines)) << describe(entriesOf(lyrics));
            EXPECT_EQ(lyrics.isSynced, c.synced);
        }
        // When writing, the fraction is rounded to microseconds and then truncated to hundredths,
        // so 12.349999 becomes .34 while 0.9999996 becomes 01.00. Negative and NaN times are
        // written as 0, infinity is capped, minutes may pass 99, and text starting with '[' gets a
        // space in front.
        if (c.way != Way::read) {
            EXPECT_EQ(LyricsParser::serialize(c.lines).toStdString(), c.lrc.toStdString());
        }
    }
}

}  // namespace

TEST(LyricsParser, ReadsAndWritesEveryCase) { checkLrcCases(); }

TEST(LyricsParser, ReadsAndWritesEveryCaseUnderAGermanLocale) {
    ProcessLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.ok()) << "the de_DE.UTF-8 locale is missing (package locales-all)";
    ASSERT_EQ(std::strtod("0,5", nullptr), 0.5);  // the C library now reads decimal commas
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    // A case that fails only here shows a parse or format step that follows the process locale.
    checkLrcCases();
}

TEST(LyricsParser, EveryExactHundredthIsWrittenAsItself) {
    // Covers 0.00 to 29.99 s. Most i/100.0 values are not exact in binary, yet each must print its
    // own hundredths: 29 gives [00:00.29] and 2999 gives [00:29.99].
    for (int hundredths = 0; hundredths < 3000; ++hundredths) {
        const QString written = LyricsParser::serialize({{hundredths / 100.0, "x"}});
        const QString expected = QString::asprintf("[%02d:%02d.%02d]x", hundredths / 6000, hundredths / 100 % 60,
                                                   hundredths % 100);
        EXPECT_EQ(written.toStdString(), expected.toStdString()) << hundredths;
    }
}

TEST(LyricsParser, RoundTripGivesTheWrittenTimesAndTrimmedTexts) {
    QList<Entry> entries;
    for (int i = 0; i < 500; ++i) {
        // Times with parts below a hundredth: i = 1 gives 7.334. Every fifth text has blanks at
        // both ends.
        const double time = i * 7.3291 + (i % 7) * 0.0049;
        entries.append({time, i % 5 == 0 ? QStringLiteral("  line %1 ").arg(i) : QStringLiteral("行 %1").arg(i)});
    }
    const QString lrc = LyricsParser::serialize(entries);
    const Lyrics lyrics = LyricsParser::parse(lrc);
    ASSERT_TRUE(lyrics.isSynced);
    ASSERT_EQ(lyrics.lines.size(), entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const double whole = std::floor(entries[i].time);
        // Mirrors the writer: round the fraction to microseconds, then truncate to hundredths, so
        // 7.334 gives 7 + floor(33.4)/100 = 7.33.
        const double written = whole + std::floor(std::round((entries[i].time - whole) * 1e6) / 1e4) / 100;
        EXPECT_EQ(lyrics.lines[i].time, written) << i;
        // The reader trims blanks around the text.
        EXPECT_EQ(lyrics.lines[i].text, entries[i].text.trimmed()) << i;
    }
}

TEST(Lyrics, ActiveLineStartsOneMillisecondEarly) {
    Lyrics lyrics{{LyricLine{QUuid::createUuid(), 5.0, "a"}, LyricLine{QUuid::createUuid(), 10.0, "b"}}, true};
    const struct {
        double time;
        std::optional<qsizetype> index;
    } cases[] = {{4.99, std::nullopt}, {4.9995, 0}, {5.0, 0}, {9.99, 0}, {9.9995, 1}, {10.0, 1}, {1e9, 1}, {kInf, 1},
                 {kNaN, std::nullopt}, {-kInf, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(lyrics.index(c.time), c.index) << c.time;

    // Unsynced lyrics and empty lyrics have no active line.
    lyrics.isSynced = false;
    EXPECT_EQ(lyrics.index(100), std::nullopt);
    EXPECT_EQ(Lyrics{}.index(100), std::nullopt);
}

TEST(Lyrics, LinesAreEqualByTimeAndTextOnly) {
    // Identifiers take no part in equality.
    EXPECT_EQ((LyricLine{QUuid::createUuid(), 1.5, "x"}), (LyricLine{QUuid::createUuid(), 1.5, "x"}));
    EXPECT_NE((LyricLine{QUuid::createUuid(), 1.5, "x"}), (LyricLine{QUuid::createUuid(), 1.5, "y"}));
    const Lyrics parsed = LyricsParser::parse("[00:01.00]a");
    EXPECT_NE(parsed, LyricsParser::parse("a"));
    EXPECT_EQ(parsed, LyricsParser::parse("[00:01.00]a"));
    // Each parse draws new identifiers, even for identical text.
    EXPECT_NE(parsed.lines[0].id, LyricsParser::parse("[00:01.00]a").lines[0].id);
}

TEST(Lyrics, EveryLineOfALongTextGetsANewRandomIdentifier) {
    QString text;
    // Times repeat every 60 lines, so unique identifiers cannot come from time or text.
    for (int i = 0; i < 20000; ++i) text += QStringLiteral("[00:%1.00]line\n").arg(i % 60, 2, 10, QLatin1Char('0'));
    const Lyrics lyrics = LyricsParser::parse(text);
    ASSERT_EQ(lyrics.lines.size(), 20000);
    QSet<QUuid> ids;
    for (const LyricLine& line : lyrics.lines) {
        ids.insert(line.id);
        // Version 4 random UUIDs with the DCE variant.
        EXPECT_EQ(line.id.version(), QUuid::Random);
        EXPECT_EQ(line.id.variant(), QUuid::DCE);
    }
    EXPECT_EQ(ids.size(), 20000);
    // A default-constructed line also draws a fresh identifier.
    EXPECT_NE(LyricLine{}.id, LyricLine{}.id);
}
