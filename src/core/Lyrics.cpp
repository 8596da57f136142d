/*
 * Makes random row identifiers for lyric lines and finds the line that is active at a playback
 * time by scanning from the first line.
 */
#include "core/Lyrics.h"

#include <QRandomGenerator>

#include <array>
#include <cstring>

QUuid LyricLine::newId() {
    std::array<quint32, 4> words;
    // Four 32-bit words give the 16 bytes of a UUID.
    QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
    std::array<char, 16> bytes;
    std::memcpy(bytes.data(), words.data(), bytes.size());
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);  // the variant of RFC 4122
    return QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

std::optional<qsizetype> Lyrics::index(double seconds) const {
    if (!isSynced || lines.isEmpty()) return std::nullopt;
    // A line at 5.0 seconds is already active at 4.9995.
    const double limit = seconds + 0.001;
    std::optional<qsizetype> active;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // With times 0, 5 and 9 and seconds 5.0, the scan stops at 9 and gives index 1; a NaN time
        // also stops it.
        if (!(lines[i].time <= limit)) break;  // later, or unordered
        active = i;
    }
    return active;
}
