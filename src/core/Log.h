#pragma once

#include <QByteArray>
#include <QString>

// The application log: one line per message to the log file (once started) and standard error,
// and the message alone to the systemd journal. Callable from any thread; never fails.
namespace Log {

void info(const QString& message);
void warn(const QString& message);
void error(const QString& message);

// Creates or empties the file and appends every later line to it.
void startFileLogging(const QString& path);

// "[HH:mm:ss.SSS] LEVEL message\n" for the given local time of day in milliseconds.
QByteArray formatLine(int msecsOfDay, const char* level, const QByteArray& utf8Message);

}  // namespace Log
