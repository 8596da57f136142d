#include "library/Naming.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace Naming {
namespace {

bool isReserved(QChar c) {
    switch (c.unicode()) {
    case u'\\': case u'/': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|':
        return true;
    default:
        return c.unicode() <= 0x1F;
    }
}

// The longest prefix of whole characters with at most `maxCharacters` characters and `maxBytes` UTF-8 bytes.
QString cut(const QString& text, int maxCharacters, qsizetype maxBytes) {
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype bytes = 0;
    for (int characters = 0; characters < maxCharacters; ++characters) {
        const qsizetype next = boundaries.toNextBoundary();
        if (next < 0) break;
        bytes += QStringView(text).mid(end, next - end).toUtf8().size();
        if (bytes > maxBytes) break;
        end = next;
    }
    return text.left(end);
}

// A folder, a dangling link, anything at all takes the name.
bool isTaken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString fittedName(const QString& sanitized, const QString& suffix, const QString& ext) {
    const qsizetype budget = maxFileNameBytes - suffix.toUtf8().size() - 1 - ext.toUtf8().size();
    const QString name = cut(sanitized, maxNameCharacters, budget).trimmed();
    return name.isEmpty() ? QStringLiteral("track") : name;
}

}  // namespace

QString sanitize(const QString& text) {
    QString result = text;
    for (QChar& c : result)
        if (isReserved(c)) c = QLatin1Char('_');
    result = result.trimmed();
    qsizetype start = 0;
    qsizetype end = result.size();
    while (start < end && result[start] == QLatin1Char('.')) ++start;
    while (end > start && result[end - 1] == QLatin1Char('.')) --end;
    return result.mid(start, end - start);
}

QString uniquePath(const QString& base, const QString& ext, const QString& folder) {
    const QDir dir(folder);
    const QString sanitized = sanitize(base);
    const QString first = dir.filePath(fittedName(sanitized, QString(), ext) + QLatin1Char('.') + ext);
    if (!isTaken(first)) return first;
    for (qint64 n = 2;; ++n) {
        const QString suffix = QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        const QString candidate = dir.filePath(fittedName(sanitized, suffix, ext) + suffix + QLatin1Char('.') + ext);
        if (!isTaken(candidate)) return candidate;
    }
}

}  // namespace Naming
