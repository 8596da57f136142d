/*
 * Tests how the desktop lyrics settings read, validate and store their values in the application's
 * QSettings file. Each fixture test removes that file first and last, and may write raw INI text
 * into it, so every reading starts from known contents. Setters emit change signals and write at
 * once, and a new settings object sees what an earlier one wrote. The colour parser and the
 * palette are tested on their own as static functions.
 */
#include "playback/lyrics/DesktopLyricsSettings.h"
#include "support/TempHome.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The path comes from the default-constructed QSettings, so it is the same file the settings class
// reads and writes.
QString preferencesFile() {
    return QSettings().fileName();
}

// Every test starts from a preferences file it wrote itself (or none).
class DesktopLyricsSettingsTest : public ::testing::Test {
protected:
    // Removing the file before and after each test keeps one test's writes out of the next.
    void SetUp() override { QFile::remove(preferencesFile()); }
    void TearDown() override { QFile::remove(preferencesFile()); }

    void writePreferences(const QByteArray& ini) { writeFile(preferencesFile(), ini); }
};

}  // namespace

TEST_F(DesktopLyricsSettingsTest, DefaultsWithNothingStored) {
    DesktopLyricsSettings settings;
    EXPECT_FALSE(settings.isVisible());
    EXPECT_EQ(settings.lineCount(), 2);
    EXPECT_EQ(settings.fontSize(), 34);
    EXPECT_EQ(settings.colorHex(), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(settings.opacity(), 1.0);
    EXPECT_TRUE(settings.showSongInfo());
    EXPECT_TRUE(settings.showBackground());
    EXPECT_FALSE(settings.lockPosition());
    EXPECT_FALSE(settings.clickThrough());
    // Reading must not create the file, even when every value falls back to its default.
    EXPECT_FALSE(QFile::exists(preferencesFile())) << "reading wrote something back";
}

// The raw INI text mixes values that are accepted as they stand (40, "ffd84d", 0.85) with ones
// that are rejected ("abc", "1", "yes"). Rejected values fall back to their defaults, and the
// bytes on disk must stay identical.
TEST_F(DesktopLyricsSettingsTest, StoredValuesAreReadStrictlyAndNeverWrittenBack) {
    const QByteArray stored = "[General]\n"
                              "desktopLyrics.lineCount=40\n"
                              "desktopLyrics.fontSize=abc\n"
                              "desktopLyrics.colorHex=ffd84d\n"
                              "desktopLyrics.opacity=0.85\n"
                              "desktopLyrics.showSongInfo=1\n"
                              "desktopLyrics.showBackground=false\n"
                              "desktopLyrics.positionLocked=true\n"
                              "desktopLyrics.clickThrough=yes\n";
    writePreferences(stored);
    DesktopLyricsSettings settings;
    EXPECT_EQ(settings.lineCount(), 40);               // stored unchanged; the view clamps it
    EXPECT_EQ(settings.fontSize(), 34);                // a text: the default
    EXPECT_EQ(settings.colorHex(), QStringLiteral("ffd84d"));
    EXPECT_EQ(settings.opacity(), 0.85);
    EXPECT_TRUE(settings.showSongInfo());              // "1" is no Boolean: the default
    EXPECT_FALSE(settings.showBackground());
    EXPECT_TRUE(settings.lockPosition());
    EXPECT_FALSE(settings.clickThrough());             // "yes" neither
    EXPECT_EQ(readFile(preferencesFile()), stored);

    // Line count accepts only whole numbers and opacity only finite numbers. 0 and 0.5 pass, while
    // fractions, hex, empty text, NaN and infinity fall back to 2 and 1.0. "3, 4" is read by
    // QSettings as a list, not a number, so it fails too.
    const struct {
        const char* ini;
        qint64 lineCount;
        double opacity;
    } kinds[] = {
        {"desktopLyrics.lineCount=0\ndesktopLyrics.opacity=0.5", 0, 0.5},
        {"desktopLyrics.lineCount=2.5\ndesktopLyrics.opacity=abc", 2, 1.0},
        {"desktopLyrics.lineCount=0x10\ndesktopLyrics.opacity=nan", 2, 1.0},
        {"desktopLyrics.lineCount=\ndesktopLyrics.opacity=", 2, 1.0},
        {"desktopLyrics.lineCount=3, 4\ndesktopLyrics.opacity=inf", 2, 1.0},
    };
    for (const auto& kind : kinds) {
        // Each case rewrites the whole file, so values from the previous case cannot leak in.
        writePreferences(QByteArray("[General]\n") + kind.ini + "\n");
        DesktopLyricsSettings read;
        EXPECT_EQ(read.lineCount(), kind.lineCount) << kind.ini;
        EXPECT_EQ(read.opacity(), kind.opacity) << kind.ini;
    }
}

TEST_F(DesktopLyricsSettingsTest, EveryWriteNotifiesAndStoresAtOnce) {
    DesktopLyricsSettings settings;
    QSignalSpy changed(&settings, &DesktopLyricsSettings::changed);
    QSignalSpy fontSize(&settings, &DesktopLyricsSettings::fontSizeChanged);
    settings.setFontSize(38);
    settings.setFontSize(38);  // the same value still counts as a write
    EXPECT_EQ(fontSize.count(), 2);
    // Every write also emits the general `changed` signal, once per setter call.
    EXPECT_EQ(changed.count(), 2);

    settings.setLineCount(3);
    settings.setColorHex(QStringLiteral("#FFD84D"));
    settings.setOpacity(0.7);
    settings.setShowSongInfo(false);
    settings.setShowBackground(false);
    settings.setLockPosition(true);
    settings.setClickThrough(true);
    settings.setVisible(true);

    // The next launch reads what was written, and starts hidden.
    DesktopLyricsSettings next;
    EXPECT_EQ(next.fontSize(), 38);
    EXPECT_EQ(next.lineCount(), 3);
    EXPECT_EQ(next.colorHex(), QStringLiteral("#FFD84D"));
    EXPECT_EQ(next.opacity(), 0.7);
    EXPECT_FALSE(next.showSongInfo());
    EXPECT_FALSE(next.showBackground());
    EXPECT_TRUE(next.lockPosition());
    EXPECT_TRUE(next.clickThrough());
    // Visibility was set to true above, yet a new object starts hidden.
    EXPECT_FALSE(next.isVisible());
    // The number is stored as its text form.
    EXPECT_EQ(QSettings().value(QStringLiteral("desktopLyrics.fontSize")).toString(), QStringLiteral("38"));
}

// The parser trims surrounding whitespace and accepts at most one leading hash. What follows must
// be exactly six characters that parse as hexadecimal; a sign counts as one of the six.
TEST(DesktopLyricsColor, ParsesSixHexDigitsAfterOneOptionalHash) {
    const QColor yellow = QColor::fromRgbF(1.0f, 216 / 255.0f, 77 / 255.0f);
    const struct {
        const char* text;
        std::optional<QColor> color;
    } cases[] = {
        {"#FFD84D", yellow},
        {"FFD84D", yellow},
        {"  #ffd84d\n", yellow},
        {" #abcdef ", QColor(0xAB, 0xCD, 0xEF)},
        {"+FFFFF", QColor(0x0F, 0xFF, 0xFF)},  // a sign before five digits, as standard parsing takes it
        {"#+FFFFF", QColor(0x0F, 0xFF, 0xFF)},
        {"+FFFFFF", std::nullopt},   // seven characters
        {"#FFF", std::nullopt},
        {"##FFD84D", std::nullopt},
        {"#FFD84D00", std::nullopt},
        {"#GGGGGG", std::nullopt},
        {"0x123456", std::nullopt},  // eight characters
        {"0x1234", std::nullopt},    // six, but "x" is no digit
        {"-12345", std::nullopt},
        {"# 12345", std::nullopt},
        {"++1234", std::nullopt},
        {"", std::nullopt},
        {"white", std::nullopt},
    };
    // The presence of a value must agree first; the RGBA and the colour spec are compared only
    // when both sides parsed.
    for (const auto& c : cases) {
        const auto color = DesktopLyricsSettings::color(QString::fromUtf8(c.text));
        ASSERT_EQ(color.has_value(), c.color.has_value()) << c.text;
        if (!color) continue;
        EXPECT_EQ(color->rgba(), c.color->rgba()) << c.text;
        EXPECT_EQ(color->spec(), QColor::Rgb);
    }
}

TEST(DesktopLyricsPalette, EveryColourIsOneTheSettingsTakeWithATranslatedName) {
    for (const auto& entry : DesktopLyricsSettings::palette()) {
        EXPECT_TRUE(DesktopLyricsSettings::color(entry.hex).has_value()) << entry.hex.toStdString();
        // A name that still starts with "lyrics." is taken to be an untranslated key rather than
        // display text.
        EXPECT_FALSE(entry.name.startsWith(QStringLiteral("lyrics."))) << "untranslated " << entry.name.toStdString();
    }
}
