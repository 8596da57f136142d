/*
 * Looks up texts by key through LanguageManager and fills their printf-style placeholders in one
 * left-to-right pass. formatText copies every character that is not a recognised placeholder and
 * appends each argument's text without scanning it again.
 */
#include "core/Localized.h"

#include "core/LanguageManager.h"

namespace {

QString argumentText(const QVariant& value, QChar conversion) {
    // A value that is not a number gives 0 here, as QVariant::toLongLong does.
    if (conversion == QLatin1Char('d')) return QString::number(value.toLongLong());
    return value.toString();
}

}  // namespace

QString formatText(const QString& format, const QVariantList& arguments) {
    QString out;
    out.reserve(format.size() + 16);
    qsizetype next = 0;  // the argument that a plain "%@" or "%d" takes
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A '%' that is the last character is copied as it is.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out.append(c);
            continue;
        }
        qsizetype j = i + 1;
        if (format[j] == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            i = j;
            continue;
        }
        // Optional position "n$", then an optional "l"/"ll" length, then the conversion.
        qsizetype position = -1;
        qsizetype k = j;
        while (k < format.size() && format[k].isDigit()) ++k;
        if (k > j && k < format.size() && format[k] == QLatin1Char('$')) {
            // Positions count from 1, so "%2$@" takes arguments[1].
            position = format.mid(j, k - j).toLongLong() - 1;
            j = k + 1;
        }
        while (j < format.size() && format[j] == QLatin1Char('l')) ++j;
        if (j >= format.size() || (format[j] != QLatin1Char('@') && format[j] != QLatin1Char('d'))) {
            // Only the '%' is appended; the loop resumes at the next character, so "%x" comes out
            // unchanged.
            out.append(c);  // not a conversion we know: kept as written
            continue;
        }
        // A numbered placeholder does not advance next: "%2$@ %@" takes arguments[1], then
        // arguments[0].
        const qsizetype index = position >= 0 ? position : next++;
        if (index < 0 || index >= arguments.size()) {
            // With two arguments, "%3$d" stays "%3$d" in the output.
            out.append(format.mid(i, j - i + 1));  // no such argument: the placeholder stays
        } else {
            out.append(argumentText(arguments[index], format[j]));
        }
        i = j;
    }
    return out;
}

QString localized(const QString& key) { return LanguageManager::lookup(key); }

QString localized(const QString& key, const QVariantList& arguments) {
    const QString text = LanguageManager::lookup(key, arguments);
    // Without arguments the looked-up text is not formatted, so a "%%" in it stays two characters.
    return arguments.isEmpty() ? text : formatText(text, arguments);
}
