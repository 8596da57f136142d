/*
 * Turns the receiver's "pvol" text into decibels and a 0-to-1 volume, and formats a reading for
 * the log. parse() produces the Reading that logLine() prints, and the decibels are written
 * through shortestDecimal().
 */
#include "receiver/metadata/SourceVolume.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace SourceVolume {

namespace {
constexpr double kScaleDecibels = 30.0;
}

std::optional<Reading> parse(const QString& pvolText) {
    const QStringList pieces = pvolText.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return std::nullopt;
    const QByteArray first = pieces.first().toLatin1();
    // from_chars takes no plus sign, which a decimal number may carry.
    const char* begin = first.constData();
    const char* const end = begin + first.size();
    // A plus sign is stripped only when a digit or point follows. "+-5", "++5" and a lone "+" keep
    // their sign, so from_chars rejects them.
    if (first.size() > 1 && *begin == '+' && begin[1] != '-' && begin[1] != '+') ++begin;
    double decibels = 0;
    const auto [stop, error] = std::from_chars(begin, end, decibels);
    if (error != std::errc() || stop != end || std::isnan(decibels)) return std::nullopt;
    // 30 dB spans the whole range: -15 dB gives 0.5 and -30 dB gives 0. Lower values such as -144,
    // and anything above 0 dB, are clamped to 0 and 1.
    return Reading{decibels, std::clamp(decibels / kScaleDecibels + 1.0, 0.0, 1.0)};
}

QString logLine(const QString& pvolText, const Reading& reading) {
    return QStringLiteral("投送端音量 pvol=\"") + pvolText + QStringLiteral("\" → ") +
           shortestDecimal(reading.decibels) + QStringLiteral(" dB → ") +
           QString::number(std::lround(reading.volume * 100)) + QStringLiteral("%");
}

}  // namespace SourceVolume

QString shortestDecimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // Infinity and NaN stay as to_chars wrote them, and so does exponent form. -15 gives "-15",
    // which becomes "-15.0".
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}
