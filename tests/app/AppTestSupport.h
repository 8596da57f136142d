#pragma once

#include "core/AppPaths.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

// Runs the event loop until `condition` holds; generous, so only a fault runs into the limit.
template <typename Condition>
bool processUntil(Condition condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// The application's own log once a launch has started it, without the time stamps.
inline QStringList appLog() {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(readFile(AppPaths::logFile())).split('\n', Qt::SkipEmptyParts))
        lines << line.mid(15);
    return lines;
}
