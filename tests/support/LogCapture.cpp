/*
 * Points the application log at a file in the capture's own temporary folder and reads that file
 * back, cutting fixed-width prefixes off each line.
 */
#include "support/LogCapture.h"

#include "core/Log.h"
#include "support/TempHome.h"

namespace {
constexpr int kStampLength = 15;  // "[hh:mm:ss.mmm] "
constexpr int kLevelLength = 5;   // "INFO ", "WARN ", "ERR  "
}  // namespace

LogCapture::LogCapture() { Log::startFileLogging(dir_.filePath(QStringLiteral("log"))); }

QStringList LogCapture::lines() const {
    QStringList result;
    const QString text = QString::fromUtf8(readFile(dir_.filePath(QStringLiteral("log"))));
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) result.append(line.mid(kStampLength));
    return result;
}

int LogCapture::count(const QString& prefix) const {
    int n = 0;
    for (const QString& line : lines())
        if (line.mid(kLevelLength).startsWith(prefix)) ++n;
    return n;
}
