/*
 * Converts a library song to and from its JSON record in the index, builds the texts shown for it,
 * and hashes it. toJson writes the identifier in upper case without braces, which is a form
 * isCanonicalUuidText accepts, so a written record reads back. fromJson rejects the whole record
 * if any required key is missing or has the wrong type. qHash hashes every field that the
 * defaulted operator== compares, so equal songs get equal hashes.
 */
#include "library/Song.h"

#include "library/FileName.h"

#include <QHashFunctions>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

// Pads minutes' seconds to two places: 5 gives "05", 42 stays "42".
QString twoDigits(qint64 value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

// The index never holds NaN or an infinity: JSON has no form for them and a reader would reject the file.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// 8-4-4-4-12 hexadecimal digits with hyphens, either case: nothing else counts as an identifier.
bool isCanonicalUuidText(const QString& text) {
    // Length is checked first, so the hyphen positions 8, 13, 18 and 23 always exist.
    if (text.size() != 36) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-') return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

// A missing key, null or any non-string gives none, which fromJson treats as a broken record.
std::optional<QString> stringAt(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

// Rejects non-numbers as well as infinite values, so a decoded song only holds finite numbers.
std::optional<double> numberAt(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble())) return std::nullopt;
    return value.toDouble();
}

// Absent and null both mean "no value"; anything else must have the right type.
template <typename T, typename Read>
bool readOptional(const QJsonObject& object, const QString& key, std::optional<T>& out, Read read) {
    const QJsonValue value = object.value(key);
    // Here out is left as it was, which for a fresh Song is none; a present value of the wrong
    // type sets out to none and fails the record.
    if (value.isUndefined() || value.isNull()) return true;
    out = read(object, key);
    return out.has_value();
}

}  // namespace

// With relativePath "Rock/Song.flac" and no title, this gives the last component without its
// extension, as FileName yields them.
QString Song::displayTitle() const {
    if (!title.isEmpty()) return title;
    return FileName::withoutExtension(FileName::lastComponent(relativePath));
}

QString Song::displayName() const {
    // With no artist, the result falls back to the file name when the title is empty too.
    if (artist.isEmpty()) return displayTitle();
    // With an artist but no title, the artist stands alone and the file name is not used.
    if (title.isEmpty()) return artist;
    return artist + QStringLiteral(" - ") + title;
}

QString Song::durationText() const {
    // Zero, negative values and NaN all fail this test.
    if (!(duration > 0 && std::isfinite(duration))) return QStringLiteral("--:--");
    // No real song is a billion years long; the cap keeps the integer conversion defined.
    const auto total = static_cast<qint64>(std::min(std::round(duration), 1e15));
    // Minutes are not wrapped into hours: 3725.4 s rounds to 3725 and gives "62:05".
    return QString::number(total / 60) + QLatin1Char(':') + twoDigits(total % 60);
}

const QSet<QString>& Song::audioExtensions() {
    // The set is built once, on the first call, and shared by every later call.
    static const QSet<QString> extensions{QStringLiteral("flac"), QStringLiteral("mp3"), QStringLiteral("m4a"),
                                          QStringLiteral("aac"),  QStringLiteral("wav"), QStringLiteral("aif"),
                                          QStringLiteral("aiff"), QStringLiteral("caf"), QStringLiteral("alac")};
    return extensions;
}

QJsonObject Song::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("relativePath"), relativePath},
        {QStringLiteral("title"), title},
        {QStringLiteral("artist"), artist},
        {QStringLiteral("album"), album},
        {QStringLiteral("duration"), finiteOrZero(duration)},
        {QStringLiteral("categories"), QJsonArray::fromStringList(categories)},
        {QStringLiteral("dateAdded"), finiteOrZero(dateAdded)},
        {QStringLiteral("recorded"), recorded},
        {QStringLiteral("fileSize"), fileSize},
    };
    // Both optional keys are left out when they are absent rather than written as null; fromJson
    // accepts either form.
    if (artworkFile) object.insert(QStringLiteral("artworkFile"), *artworkFile);
    // A non-finite sync time is dropped, so it reads back as absent.
    if (appleMusicSyncedAt && std::isfinite(*appleMusicSyncedAt))
        object.insert(QStringLiteral("appleMusicSyncedAt"), *appleMusicSyncedAt);
    return object;
}

std::optional<Song> Song::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    Song song;

    const auto id = stringAt(object, QStringLiteral("id"));
    // Braced, unhyphenated or other forms that QUuid would parse are refused here.
    if (!id || !isCanonicalUuidText(*id)) return std::nullopt;
    song.id = QUuid::fromString(*id);

    const auto relativePath = stringAt(object, QStringLiteral("relativePath"));
    const auto title = stringAt(object, QStringLiteral("title"));
    const auto artist = stringAt(object, QStringLiteral("artist"));
    const auto album = stringAt(object, QStringLiteral("album"));
    const auto duration = numberAt(object, QStringLiteral("duration"));
    const auto dateAdded = numberAt(object, QStringLiteral("dateAdded"));
    // All six are read before any is stored, so one missing key rejects the record without a
    // partly filled song escaping.
    if (!relativePath || !title || !artist || !album || !duration || !dateAdded) return std::nullopt;
    song.relativePath = *relativePath;
    song.title = *title;
    song.artist = *artist;
    song.album = *album;
    song.duration = *duration;
    song.dateAdded = *dateAdded;

    const QJsonValue categories = object.value(QStringLiteral("categories"));
    // Every element must be a string; one number in the list rejects the whole record.
    if (!categories.isArray()) return std::nullopt;
    for (const QJsonValue& name : categories.toArray()) {
        if (!name.isString()) return std::nullopt;
        song.categories.append(name.toString());
    }

    const QJsonValue recorded = object.value(QStringLiteral("recorded"));
    // The flag must be a JSON boolean; 0 or 1 does not count.
    if (!recorded.isBool()) return std::nullopt;
    song.recorded = recorded.toBool();

    // A whole number is required: toInteger() gives the fallback for a fraction, so two fallbacks tell.
    const QJsonValue fileSize = object.value(QStringLiteral("fileSize"));
    // For 3.5 the two calls give 0 and 1, so the record is rejected; for 1024 both give 1024.
    if (!fileSize.isDouble() || fileSize.toInteger(0) != fileSize.toInteger(1)) return std::nullopt;
    song.fileSize = fileSize.toInteger();

    if (!readOptional(object, QStringLiteral("artworkFile"), song.artworkFile, stringAt)) return std::nullopt;
    if (!readOptional(object, QStringLiteral("appleMusicSyncedAt"), song.appleMusicSyncedAt, numberAt))
        return std::nullopt;
    return song;
}

size_t qHash(const Song& song, size_t seed) noexcept {
    // Without this, 0.0 and -0.0 would hash differently although operator== calls them equal.
    const auto plain = [](double value) { return value == 0 ? 0.0 : value; };  // 0.0 and -0.0 are equal
    // Presence flags are hashed beside the values, so an absent artwork name and an empty one hash
    // apart.
    return qHashMulti(seed, song.id, song.relativePath, song.title, song.artist, song.album, plain(song.duration),
                      song.categories, plain(song.dateAdded), int(song.recorded), int(song.artworkFile.has_value()),
                      song.artworkFile.value_or(QString()), song.fileSize, int(song.appleMusicSyncedAt.has_value()),
                      plain(song.appleMusicSyncedAt.value_or(0)));
}
