/*
 * Loads the desktop-lyrics options from QSettings once, in the constructor, and writes each one
 * back as text the moment its setter runs. Reading goes through strict parsers that accept either
 * a value stored with its own type or its exact text form, and give the default otherwise. Writing
 * goes through textOf, which produces that same text form. Setters emit the option's own signal,
 * then changed, and then store; visibility is signalled but never stored.
 */
#include "playback/lyrics/DesktopLyricsSettings.h"

#include "core/Localized.h"

#include <QLocale>
#include <QSettings>

#include <cmath>

namespace {

const QString lineCountKey = QStringLiteral("desktopLyrics.lineCount");
const QString fontSizeKey = QStringLiteral("desktopLyrics.fontSize");
const QString colorHexKey = QStringLiteral("desktopLyrics.colorHex");
const QString opacityKey = QStringLiteral("desktopLyrics.opacity");
const QString showSongInfoKey = QStringLiteral("desktopLyrics.showSongInfo");
const QString showBackgroundKey = QStringLiteral("desktopLyrics.showBackground");
const QString lockPositionKey = QStringLiteral("desktopLyrics.positionLocked");
const QString clickThroughKey = QStringLiteral("desktopLyrics.clickThrough");

// The preferences file keeps values as text, so each kind is recognised by its exact written form
// (or by its type, for a value some other writer stored typed).
std::optional<QString> storedText(const QSettings& store, const QString& key) {
    const QVariant value = store.value(key);
    if (value.metaType().id() != QMetaType::QString) return std::nullopt;  // none, a list, a typed value
    return value.toString();
}

bool isInteger(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

qint64 readInteger(const QSettings& store, const QString& key, qint64 fallback) {
    const QVariant value = store.value(key);
    // A typed integer is taken as is; otherwise the text must parse as a base-10 integer, so "2.5"
    // gives the fallback.
    if (isInteger(value)) return value.toLongLong();
    const auto text = storedText(store, key);
    if (!text) return fallback;
    bool ok = false;
    const qint64 parsed = text->toLongLong(&ok, 10);
    return ok ? parsed : fallback;
}

double readDouble(const QSettings& store, const QString& key, double fallback) {
    const QVariant value = store.value(key);
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float || isInteger(value)) {
        const double number = value.toDouble();
        // Non-finite numbers (infinity, NaN) are turned away both as typed values and as parsed
        // text.
        return std::isfinite(number) ? number : fallback;
    }
    const auto text = storedText(store, key);
    if (!text) return fallback;
    bool ok = false;
    const double parsed = text->toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : fallback;
}

bool readBool(const QSettings& store, const QString& key, bool fallback) {
    const QVariant value = store.value(key);
    if (value.metaType().id() == QMetaType::Bool) return value.toBool();
    const auto text = storedText(store, key);
    // Only the exact lower-case words count, so "True" or "1" gives the fallback; a missing value
    // compares unequal to both.
    if (text == QStringLiteral("true")) return true;
    if (text == QStringLiteral("false")) return false;
    return fallback;
}

// Written as plain text in the form the readers above take back exactly.
QString textOf(qint64 value) { return QString::number(value); }
// Shortest form that reads back as the same double, so 34 is written "34" and 0.1 as "0.1".
QString textOf(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }
QString textOf(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString textOf(const QString& value) { return value; }

void store(const QString& key, const QString& text) {
    QSettings settings;
    settings.setValue(key, text);
    // Each write opens the default store and syncs it before returning, so the file holds the
    // value when the setter ends.
    settings.sync();
}

}  // namespace

DesktopLyricsSettings::DesktopLyricsSettings(QObject* parent) : QObject(parent) {
    const QSettings stored;
    // These defaults match the member initialisers in the header, so an empty store gives the same
    // options as a fresh object.
    lineCount_ = readInteger(stored, lineCountKey, 2);
    fontSize_ = readDouble(stored, fontSizeKey, 34);
    // Any stored text is kept as the colour, unchecked here; color() gives none for text it cannot
    // parse.
    colorHex_ = storedText(stored, colorHexKey).value_or(QStringLiteral("#FFFFFF"));
    opacity_ = readDouble(stored, opacityKey, 1.0);
    showSongInfo_ = readBool(stored, showSongInfoKey, true);
    showBackground_ = readBool(stored, showBackgroundKey, true);
    lockPosition_ = readBool(stored, lockPositionKey, false);
    clickThrough_ = readBool(stored, clickThroughKey, false);
}

DesktopLyricsSettings& DesktopLyricsSettings::shared() {
    // Allocated on first call, never deleted and given no parent, so it lives until the process
    // ends.
    static DesktopLyricsSettings* instance = new DesktopLyricsSettings();
    return *instance;
}

const std::vector<DesktopLyricsSettings::PaletteEntry>& DesktopLyricsSettings::palette() {
    static const std::vector<PaletteEntry> entries = {
        {localized(QStringLiteral("lyrics.palette.white")), QStringLiteral("#FFFFFF")},
        {localized(QStringLiteral("lyrics.palette.yellow")), QStringLiteral("#FFD84D")},
        {localized(QStringLiteral("lyrics.palette.green")), QStringLiteral("#4DE38A")},
        {localized(QStringLiteral("lyrics.palette.blue")), QStringLiteral("#4DB4FF")},
        {localized(QStringLiteral("lyrics.palette.pink")), QStringLiteral("#FF7EB6")},
        {localized(QStringLiteral("lyrics.palette.orange")), QStringLiteral("#FFA24D")},
        {localized(QStringLiteral("lyrics.palette.red")), QStringLiteral("#FF5C5C")},
    };
    return entries;
}

std::optional<QColor> DesktopLyricsSettings::color(const QString& hex) {
    QStringView text = QStringView(hex).trimmed();
    // Example: " #ff8000 " trims to "#ff8000" and loses its "#", leaving the six characters
    // "ff8000".
    if (text.startsWith(QLatin1Char('#'))) text = text.mid(1);
    if (text.size() != 6) return std::nullopt;
    // The digits, after at most one "+" sign.
    QStringView digits = text.startsWith(QLatin1Char('+')) ? text.mid(1) : text;
    if (digits.isEmpty()) return std::nullopt;
    // The six characters may be "+" and five digits: "+FFFFF" reads as 0x0FFFFF, so red is 15 and
    // green and blue are 255.
    quint32 value = 0;
    for (QChar c : digits) {
        int digit;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            digit = c.unicode() - 'a' + 10;
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        else
            return std::nullopt;
        // At most six hexadecimal digits, so the value stays below 2^24 and cannot overflow.
        value = value * 16 + quint32(digit);
    }
    // Red is bits 16 to 23, green 8 to 15 and blue 0 to 7; 0xFF8000 gives 1.0, about 0.502
    // (128/255) and 0.0.
    return QColor::fromRgbF(float(((value >> 16) & 0xFF) / 255.0), float(((value >> 8) & 0xFF) / 255.0),
                            float((value & 0xFF) / 255.0), 1.0f);
}

// Every write, also of the value already set, tells the observers and then stores at once.
#define TUNDRA_SETTER(Name, member, type, key, signal) \
    void DesktopLyricsSettings::Name(type value) {     \
        member = value;                                \
        Q_EMIT signal();                               \
        Q_EMIT changed();                              \
        store(key, textOf(member));                    \
    }

// The stored text is built from the member after the signals are emitted, so if a slot sets the
// option again during emission, the value it set is what ends up stored.
TUNDRA_SETTER(setLineCount, lineCount_, qint64, lineCountKey, lineCountChanged)
TUNDRA_SETTER(setFontSize, fontSize_, double, fontSizeKey, fontSizeChanged)
TUNDRA_SETTER(setColorHex, colorHex_, const QString&, colorHexKey, colorHexChanged)
TUNDRA_SETTER(setOpacity, opacity_, double, opacityKey, opacityChanged)
TUNDRA_SETTER(setShowSongInfo, showSongInfo_, bool, showSongInfoKey, showSongInfoChanged)
TUNDRA_SETTER(setShowBackground, showBackground_, bool, showBackgroundKey, showBackgroundChanged)
TUNDRA_SETTER(setLockPosition, lockPosition_, bool, lockPositionKey, lockPositionChanged)
TUNDRA_SETTER(setClickThrough, clickThrough_, bool, clickThroughKey, clickThroughChanged)

#undef TUNDRA_SETTER

void DesktopLyricsSettings::setVisible(bool value) {
    // Visibility is signalled like the other options but never stored, so nothing of it is read
    // back at construction.
    isVisible_ = value;
    Q_EMIT isVisibleChanged();
    Q_EMIT changed();
}
