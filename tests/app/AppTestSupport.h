#pragma once

#include "support/AppProcess.h"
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
