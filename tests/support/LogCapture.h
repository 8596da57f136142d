#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Sends the application log into a file of its own while it lives, so a test can read the lines it
// caused. The log's file is global: one capture at a time.
class LogCapture {
public:
    LogCapture();

    // Every line so far without its time stamp, as "LEVEL message" ("ERR " has its blank).
    QStringList lines() const;
    // How many lines hold a message that starts with `prefix`, at any level.
    int count(const QString& prefix) const;

private:
    QTemporaryDir dir_;
};
