#include "library/Naming.h"

#include "library/FolderListing.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTextBoundaryFinder>

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace Naming {
namespace {

bool isReserved(QChar c) {
    switch (c.unicode()) {
    case u'\\':
    case u'/':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|': return true;
    default: return c.unicode() <= 0x1F;
    }
}

// A name cut to whole characters, at most maxNameCharacters of them, and to a byte budget that depends
// on the suffix that follows it. The characters are found once; each budget then only looks them up.
class FittedName {
public:
    FittedName(const QString& sanitized, const QString& ext) : text_(sanitized), extBytes_(ext.toUtf8().size()) {
        QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text_);
        qsizetype end = 0;
        qsizetype bytes = 0;
        for (int characters = 0; characters < maxNameCharacters; ++characters) {
            const qsizetype next = boundaries.toNextBoundary();
            if (next < 0) break;
            bytes += QStringView(text_).mid(end, next - end).toUtf8().size();
            ends_.append({next, bytes});
            end = next;
        }
    }

    // The longest prefix whose bytes leave room for `suffix`, a dot and the extension; "track" when
    // nothing but blanks fits.
    QString with(const QString& suffix) const {
        const qsizetype budget = maxFileNameBytes - suffix.toUtf8().size() - 1 - extBytes_;
        qsizetype end = 0;
        for (const auto& [characterEnd, bytes] : ends_) {
            if (bytes > budget) break;
            end = characterEnd;
        }
        const QString name = text_.left(end).trimmed();
        return name.isEmpty() ? QStringLiteral("track") : name;
    }

private:
    QString text_;
    qsizetype extBytes_;
    QList<std::pair<qsizetype, qsizetype>> ends_;  // after each character: where it ends, bytes so far
};

// A folder, a dangling link, anything at all takes the name.
bool isTaken(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString suffixFor(qint64 n) { return QStringLiteral(" (") + QString::number(n) + QLatin1Char(')'); }

QString numberedName(const FittedName& name, qint64 n, const QString& ext) {
    const QString suffix = suffixFor(n);
    return name.with(suffix) + suffix + QLatin1Char('.') + ext;
}

// The numbers n whose "<name> (n).<ext>" the folder holds. A name is cut by its suffix's length, so the
// cut names are made once per count of digits.
QSet<qint64> takenNumbers(const QString& folder, const FittedName& name, const QString& ext) {
    const QString ending = QLatin1Char('.') + ext;
    QHash<qsizetype, QString> cutForDigits;
    QSet<qint64> taken;
    FolderListing::forEach(folder, [&](const QString& entry) {
        if (!entry.endsWith(ending) || entry.size() <= ending.size()) return;
        const QStringView stem = QStringView(entry).chopped(ending.size());
        const qsizetype open = stem.lastIndexOf(u" (");
        if (open < 0 || !stem.endsWith(u')')) return;
        const QStringView digits = stem.sliced(open + 2, stem.size() - open - 3);
        bool ok = false;
        const qint64 n = digits.toLongLong(&ok);
        if (!ok || n < 2 || digits != QString::number(n)) return;
        auto cut = cutForDigits.find(digits.size());
        if (cut == cutForDigits.end()) cut = cutForDigits.insert(digits.size(), name.with(suffixFor(n)));
        if (stem.first(open) == *cut) taken.insert(n);
    });
    return taken;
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

FreeName findFree(const QString& base, const QString& ext, const QString& folder, qint64 takenBelow) {
    const QDir dir(folder);
    const FittedName name(sanitize(base), ext);
    const QString first = dir.filePath(name.with(QString()) + QLatin1Char('.') + ext);
    if (!isTaken(first)) return {first, 1};
    // Many numbers may be taken: unless the caller knows up to where, the folder is listed once rather
    // than asked about each of them, and only a number it does not list is checked on the disk.
    const QSet<qint64> taken = takenBelow >= 2 ? QSet<qint64>() : takenNumbers(folder, name, ext);
    for (qint64 n = std::max<qint64>(2, takenBelow);; ++n) {
        if (taken.contains(n)) continue;
        const QString candidate = dir.filePath(numberedName(name, n, ext));
        if (!isTaken(candidate)) return {candidate, n};
    }
}

QString uniquePath(const QString& base, const QString& ext, const QString& folder) {
    return findFree(base, ext, folder, 0).path;
}

}  // namespace Naming
