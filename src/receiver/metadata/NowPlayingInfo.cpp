/*
 * Turns the property list of a "copl" item into a NowPlayingInfo. PlistLimits screens the bytes,
 * libplist parses them, then deepGet finds each wanted key anywhere in the tree and a typed reader
 * (text, number, bytes, frame) converts it. Every value is copied into Qt types while the tree is
 * still owned, since the tree is freed when read() returns. extractName and merge then clean the
 * artist and title and copy what was reported onto a TrackInfo.
 */
#include "receiver/metadata/NowPlayingInfo.h"

#include "core/Log.h"
#include "receiver/metadata/PlistLimits.h"

#include <QDateTime>
#include <QLocale>

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr const char* kTypeKey = "type";
constexpr const char* kNowPlayingCommand = "updateMRNowPlayingInfo";
constexpr const char* kIdKey = "kMRMediaRemoteNowPlayingInfoContentItemIdentifier";
constexpr const char* kTitleKey = "kMRMediaRemoteNowPlayingInfoTitle";
constexpr const char* kArtistKey = "kMRMediaRemoteNowPlayingInfoArtist";
constexpr const char* kAlbumKey = "kMRMediaRemoteNowPlayingInfoAlbum";
constexpr const char* kDurationKey = "kMRMediaRemoteNowPlayingInfoDuration";
constexpr const char* kElapsedKey = "kMRMediaRemoteNowPlayingInfoElapsedTime";
constexpr const char* kArtworkIdKey = "kMRMediaRemoteNowPlayingInfoArtworkIdentifier";
constexpr const char* kArtworkDataKey = "kMRMediaRemoteNowPlayingInfoArtworkData";
// Our receiver program's: frames of the audio pipe, where it knows them.
constexpr const char* kTrackFrameKey = "tundraTrackFrame";
constexpr const char* kPositionFrameKey = "tundraPositionFrame";

// Frees the parsed tree on every return path of read(); strings and data read from it point into
// the tree, so they must be copied before it goes.
struct PlistFree {
    void operator()(void* node) const { plist_free(node); }
};
using PlistTree = std::unique_ptr<void, PlistFree>;

// Frees the dictionary and array iterators with free() when deepGet leaves its loop, whether or
// not the key was found.
struct IterFree {
    void operator()(void* iter) const { std::free(iter); }
};
using Iterator = std::unique_ptr<void, IterFree>;

// The first value under `key`, depth first: a dictionary's own entry before those of its values, the
// values in the dictionary's order. Searches no deeper than the limit that parsing already enforced.
plist_t deepGet(plist_t value, const char* key, int depth = 0) {
    // A null value gives none, so callers can pass deepGet's result straight on. Example: for
    // {"type": "a", "x": {"type": "b"}} the result is "a".
    if (!value || depth > PlistLimits::kMaxDepth) return nullptr;
    switch (plist_get_node_type(value)) {
    case PLIST_DICT: {
        if (plist_t found = plist_dict_get_item(value, key)) return found;
        plist_dict_iter raw = nullptr;
        plist_dict_new_iter(value, &raw);
        Iterator iter(raw);
        for (;;) {
            plist_t item = nullptr;
            plist_dict_next_item(value, raw, nullptr, &item);
            if (!item) return nullptr;
            if (plist_t found = deepGet(item, key, depth + 1)) return found;
        }
    }
    case PLIST_ARRAY: {
        plist_array_iter raw = nullptr;
        plist_array_new_iter(value, &raw);
        Iterator iter(raw);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(value, raw, &item);
            if (!item) return nullptr;
            if (plist_t found = deepGet(item, key, depth + 1)) return found;
        }
    }
    default: return nullptr;
    }
}

double integerValue(plist_t value) {
    uint64_t raw = 0;
    plist_get_uint_val(value, &raw);
    // Example: a stored -1 comes back as 0xFFFFFFFFFFFFFFFF, is cast to -1 and returned as -1.0.
    return static_cast<double>(static_cast<int64_t>(raw));  // the library keeps negative integers unsigned
}

QString utf8Text(const char* bytes, uint64_t length) {
    if (!bytes) return QString();
    return QString::fromUtf8(bytes, static_cast<qsizetype>(length));
}

std::optional<QString> text(plist_t value) {
    if (!value) return std::nullopt;
    switch (plist_get_node_type(value)) {
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* bytes = plist_get_string_ptr(value, &length);
        // The length is cut at the first NUL inside it, so a string with embedded zero bytes keeps
        // only the text before them.
        return bytes ? utf8Text(bytes, strnlen(bytes, length)) : QString();
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(value, &length);
        return utf8Text(bytes, length);
    }
    case PLIST_UINT: return QString::number(static_cast<qint64>(integerValue(value)));
    case PLIST_REAL: {
        double real = 0;
        plist_get_real_val(value, &real);
        return QString::number(real, 'g', QLocale::FloatingPointShortest);
    }
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(value, &flag);
        return flag ? QStringLiteral("1") : QStringLiteral("0");
    }
    case PLIST_DATE: {
        int32_t seconds = 0, micros = 0;
        plist_get_date_val(value, &seconds, &micros);
        // Dates count seconds from 2001-01-01 00:00 UTC; 0 seconds gives "2001-01-01 00:00:00
        // +0000". Microseconds are dropped.
        const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        return reference.addSecs(seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    }
    case PLIST_UID: {
        uint64_t uid = 0;
        plist_get_uid_val(value, &uid);
        return QString::number(uid);
    }
    // A container under a key still counts as present: its text is empty, not none, so read()
    // accepts such an identifier as given.
    default: return QString();  // a container: no text of its own
    }
}

// Takes integers, reals and booleans (1.0 or 0.0); a number written as text gives none.
std::optional<double> number(plist_t value) {
    if (!value) return std::nullopt;
    switch (plist_get_node_type(value)) {
    case PLIST_UINT: return integerValue(value);
    case PLIST_REAL: {
        double real = 0;
        plist_get_real_val(value, &real);
        return real;
    }
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(value, &flag);
        return flag ? 1.0 : 0.0;
    }
    default: return std::nullopt;
    }
}

std::optional<QByteArray> bytes(plist_t value) {
    if (!value || plist_get_node_type(value) != PLIST_DATA) return std::nullopt;
    uint64_t length = 0;
    const char* data = plist_get_data_ptr(value, &length);
    return data ? QByteArray(data, static_cast<qsizetype>(length)) : QByteArray();
}

// A frame of the audio pipe: a whole number from 0 on.
std::optional<qint64> frame(plist_t value) {
    if (!value || plist_get_node_type(value) != PLIST_UINT) return std::nullopt;
    uint64_t number = 0;
    plist_get_uint_val(value, &number);
    // A negative number comes back above the signed maximum and is refused here instead of turning
    // negative.
    if (number > uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
    return static_cast<qint64>(number);
}

bool isSpaceOrTab(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Trims only tabs and Unicode space separators from both ends; line breaks are kept.
QString trimSpacesAndTabs(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpaceOrTab(text[begin])) ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1])) --end;
    return text.sliced(begin, end - begin);
}

}  // namespace

std::optional<NowPlayingInfo> NowPlayingInfo::parse(QByteArrayView data) {
    bool unreadable = false;
    auto info = read(data, unreadable);
    // Only bytes refused by the limits or the parser are logged. A list of another command, or one
    // with neither identifier nor title, returns none without a log line.
    if (unreadable) Log::warn(QStringLiteral("[copl] plist 解析失败（%1 字节）").arg(data.size()));
    return info;
}

std::optional<NowPlayingInfo> NowPlayingInfo::read(QByteArrayView data, bool& unreadable) {
    // Set before the checks so each early return below reports the bytes as unreadable; it is
    // cleared once the parser has built a tree.
    unreadable = true;
    if (!PlistLimits::allows(data)) return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &raw);
    if (!raw) return std::nullopt;
    unreadable = false;
    PlistTree root(raw);

    // A list with no type key is accepted; only a type that is present and different rejects it,
    // and then unreadable stays false.
    if (auto type = text(deepGet(raw, kTypeKey)); type && *type != QLatin1String(kNowPlayingCommand))
        return std::nullopt;

    NowPlayingInfo info;
    info.id = text(deepGet(raw, kIdKey));
    const auto title = text(deepGet(raw, kTitleKey));
    // A title key holding an empty string still counts here, because text() returns a value for
    // it.
    if (!info.id && !title) return std::nullopt;
    info.title = title.value_or(QString());
    info.artist = text(deepGet(raw, kArtistKey)).value_or(QString());
    info.album = text(deepGet(raw, kAlbumKey)).value_or(QString());
    info.duration = number(deepGet(raw, kDurationKey));
    info.elapsed = number(deepGet(raw, kElapsedKey));
    info.artworkID = text(deepGet(raw, kArtworkIdKey));
    info.artwork = bytes(deepGet(raw, kArtworkDataKey));
    info.trackFrame = frame(deepGet(raw, kTrackFrameKey));
    info.positionFrame = frame(deepGet(raw, kPositionFrameKey));
    // One frame without the other is dropped: with only trackFrame present, both end up absent.
    if (!info.trackFrame || !info.positionFrame) info.trackFrame = info.positionFrame = std::nullopt;
    return info;
}

NowPlayingInfo::Names NowPlayingInfo::extractName(const std::optional<QString>& artist,
                                                  const std::optional<QString>& title) {
    const QString a = artist.value_or(QString()).trimmed();
    const QString t = title.value_or(QString()).trimmed();

    // "Song — Singer" in the artist field: the given title is not used.
    static const QString spacedEmDash = QStringLiteral(" \u2014 ");
    // The artist text is split at the first spaced em dash: "Song A — Singer B" gives artist
    // "Singer B" and title "Song A", each trimmed again.
    if (const qsizetype at = a.indexOf(spacedEmDash); at >= 0)
        return {trimSpacesAndTabs(a.sliced(at + spacedEmDash.size())), trimSpacesAndTabs(a.first(at))};

    // A credits line ("作词：…", "Artist - Song") in the title while the artist is known.
    if (!a.isEmpty() && !t.isEmpty() &&
        (t.contains(u'\uFF1A') || t.contains(QStringLiteral(" - ")) || t.contains(u'\u2014')))
        return {a, QString()};
    // This is the plain case. In the credits case above (artist "X", title "X - Y"), the result is
    // artist "X" with an empty title, and merge() then keeps the track's earlier title.
    return {a, t};
}

// Empty texts and absent values leave the track's fields unchanged; id, elapsed and the two frames
// are never copied.
void NowPlayingInfo::merge(TrackInfo& track) const {
    const Names names = extractName(artist, title);
    if (!names.artist.isEmpty()) track.artist = names.artist;
    if (!names.title.isEmpty()) track.title = names.title;
    if (!album.isEmpty()) track.album = album;
    if (duration) track.duration = duration;
    if (artworkID) track.artworkID = artworkID;
    if (artwork) track.artwork = artwork;
}
