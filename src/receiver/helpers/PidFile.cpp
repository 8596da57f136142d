/*
 * Reads, writes and removes the helpers' pid files. read() hands the file's bytes to parse(),
 * which accepts only an optionally signed run of decimal digits that fits 32 bits and is above 1,
 * so a damaged file yields no id rather than a wrong one.
 */
#include "receiver/helpers/PidFile.h"

#include "library/FileHandle.h"

#include <QFile>
#include <QSaveFile>

#include <limits>

namespace PidFile {

std::optional<pid_t> parse(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    qsizetype digitsFrom = 0;
    // A sign is allowed only with digits after it: "+" or "-" alone is refused by the next check.
    if (trimmed[0] == QLatin1Char('+') || trimmed[0] == QLatin1Char('-')) digitsFrom = 1;
    if (digitsFrom == trimmed.size()) return std::nullopt;
    for (qsizetype i = digitsFrom; i < trimmed.size(); ++i)
        if (trimmed[i] < QLatin1Char('0') || trimmed[i] > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    // The range is checked before the cast, so "4294967297" is refused instead of being narrowed
    // into a small id.
    if (!ok || value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        return std::nullopt;
    // "-5" and "0" pass the range check but stop here.
    if (value <= 1) return std::nullopt;
    return static_cast<pid_t>(value);
}

std::optional<pid_t> read(const QString& path) {
    const std::optional<QByteArray> bytes = readWholeFile(path);
    if (!bytes) return std::nullopt;
    return parse(QString::fromUtf8(*bytes));
}

void write(pid_t pid, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QByteArray::number(pid) + '\n');
    file.commit();
}

void remove(const QString& path) { QFile::remove(path); }

}  // namespace PidFile
