#include "library/LyricsParser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <optional>

namespace LyricsParser {
namespace {

bool isNewline(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QList<QStringView> splitLines(QStringView text) {
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isNewline(text[i])) continue;
        lines.append(text.mid(start, i - start));
        start = i + 1;
    }
    lines.append(text.mid(start));
    return lines;
}

// strtod in the C locale, whatever locale the process runs in: "0,5" is never a number.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// The whole text must be a C-syntax floating-point number, without blanks at either end.
std::optional<double> number(QStringView text) {
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return std::nullopt;
    // Plain digits, as nearly every time tag has them: read here, without a conversion each.
    if (text.size() <= 9 && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        int value = 0;
        for (QChar c : text) value = value * 10 + (c.unicode() - u'0');
        return value;
    }
    const QByteArray bytes = text.toUtf8();
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    if (end != bytes.constData() + bytes.size()) return std::nullopt;
    return value;
}

// "mm:ss", "mm:ss.xx", "mm:ss.xxx", "mm:ss:xx", "mm.ss.xx"; one or two fraction digits are hundredths.
std::optional<double> parseTimeTag(QStringView tag) {
    QList<QStringView> fields;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= tag.size(); ++i) {
        if (i < tag.size() && tag[i] != u':' && tag[i] != u'.') continue;
        if (i > start) fields.append(tag.mid(start, i - start));
        start = i + 1;
    }
    if (fields.size() < 2) return std::nullopt;
    const auto minutes = number(fields[0]);
    const auto seconds = number(fields[1]);
    if (!minutes || !seconds) return std::nullopt;
    double value = *minutes * 60 + *seconds;
    if (fields.size() > 2) {
        if (const auto fraction = number(fields[2])) value += *fraction / (fields[2].size() >= 3 ? 1000.0 : 100.0);
    }
    return value;
}

// The first "[offset:ms]" tag anywhere in the text, in seconds.
double parseOffset(QStringView text) {
    static const QString opening = QStringLiteral("[offset:");
    for (QStringView line : splitLines(text)) {
        // Only a line that holds the tag in any case is lowered: the others need no copy.
        if (!line.contains(opening, Qt::CaseInsensitive)) continue;
        const QString lower = line.toString().toLower();
        const qsizetype at = lower.indexOf(opening);
        if (at < 0) continue;
        const qsizetype from = at + opening.size();
        const qsizetype close = lower.indexOf(QLatin1Char(']'), from);
        if (close < 0) continue;
        if (const auto ms = number(QStringView(lower).mid(from, close - from).trimmed())) return *ms / 1000;
    }
    return 0;
}

QString twoDigits(std::int64_t value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

}  // namespace

Lyrics parse(const QString& text) {
    const double offset = parseOffset(text);
    QList<LyricLine> timed;
    QStringList plain;
    for (QStringView raw : splitLines(text)) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty()) continue;
        QList<double> times;
        QStringView rest = line;
        while (rest.startsWith(QLatin1Char('['))) {
            const qsizetype close = rest.indexOf(QLatin1Char(']'));
            if (close < 0) break;
            const QStringView tag = rest.mid(1, close - 1);
            rest = rest.mid(close + 1);
            if (const auto time = parseTimeTag(tag)) times.append(*time + offset);
        }
        const QString content = rest.trimmed().toString();
        if (!times.isEmpty()) {
            for (double time : times) timed.append(LyricLine{LyricLine::newId(), time >= 0 ? time : 0.0, content});
        } else if (!content.isEmpty()) {
            plain.append(content);
        }
    }

    Lyrics lyrics;
    if (!timed.isEmpty()) {
        std::stable_sort(timed.begin(), timed.end(),
                         [](const LyricLine& a, const LyricLine& b) { return a.time < b.time; });
        lyrics.lines = std::move(timed);
        lyrics.isSynced = true;
        return lyrics;
    }
    for (const QString& content : plain) lyrics.lines.append(LyricLine{LyricLine::newId(), 0.0, content});
    return lyrics;
}

QString serialize(const QList<Entry>& entries) {
    // Times past the largest whole number of seconds a 64-bit integer holds are written as that number.
    constexpr double largest = 9223372036854774784.0;  // the greatest double below 2^63
    QStringList out;
    out.reserve(entries.size());
    for (const Entry& entry : entries) {
        double t = entry.time >= 0 ? entry.time : 0.0;
        if (!(t <= largest)) t = largest;
        // Hundredths are cut from the decimal time, not from its binary fraction (0.29 is stored as
        // 0.28999…): the fraction is rounded to the microsecond first.
        auto whole = static_cast<std::int64_t>(t);
        auto micros = std::llround((t - std::floor(t)) * 1e6);
        if (micros == 1'000'000) {
            ++whole;
            micros = 0;
        }
        const auto hundredths = micros / 10'000;
        out.append(QLatin1Char('[') + twoDigits(whole / 60) + QLatin1Char(':') + twoDigits(whole % 60) +
                   QLatin1Char('.') + twoDigits(hundredths) + QLatin1Char(']') +
                   // A text that opens with "[" would read back as more tags: a blank ends the tags.
                   (entry.text.startsWith(QLatin1Char('[')) ? QStringLiteral(" ") : QString()) + entry.text);
    }
    return out.join(QLatin1Char('\n'));
}

}  // namespace LyricsParser
