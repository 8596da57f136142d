#pragma once

#include "core/Log.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// Sends the application log into a temporary file and gives its lines back without the time stamp:
// "INFO message", "WARN message". A line's message may itself span several lines only if it holds
// line breaks, which these tests avoid.
class LogCapture {
public:
    LogCapture() { Log::startFileLogging(path()); }

    QStringList lines() const {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList result;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype afterStamp = line.indexOf(QStringLiteral("] "));
            result.append(afterStamp < 0 ? line : line.sliced(afterStamp + 2));
        }
        return result;
    }

private:
    QString path() const { return dir_.path() + "/tundra-music.log"; }

    QTemporaryDir dir_;
};
