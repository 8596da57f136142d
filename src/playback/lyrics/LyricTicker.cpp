/*
 * Drives a single-shot precise timer that re-arms from the clock after each tick while running, so
 * the ticks stay on the grid and drift never builds up.
 */
#include "playback/lyrics/LyricTicker.h"

#include "library/ReferenceDate.h"

#include <QDateTime>

LyricTicker::LyricTicker(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        Q_EMIT tick();
        if (running_) schedule();
    });
}

void LyricTicker::setRunning(bool running) {
    if (running == running_) return;
    running_ = running;
    if (running_)
        schedule();
    else
        timer_.stop();
    Q_EMIT runningChanged();
}

int LyricTicker::delayToNextTick(qint64 nowMsecsSinceEpoch) {
    // Tick k of the grid is at reference + k * 1000 / 30 ms; work in thirtieths of a millisecond.
    const qint64 sinceReference = nowMsecsSinceEpoch - qint64(ReferenceDate::unixSecondsAtReference) * 1000;
    const qint64 scaled = sinceReference * 30;
    qint64 remainder = scaled % 1000;
    if (remainder < 0) remainder += 1000;
    const qint64 untilNext = 1000 - remainder;  // in thirtieths of a millisecond, 1..1000
    // Rounded up, so the timer never fires early: 10 ms past the reference leaves 700, giving 24
    // ms; exactly on a tick leaves 1000, giving 34, never 0.
    return int((untilNext + 29) / 30);
}

void LyricTicker::schedule() { timer_.start(delayToNextTick(QDateTime::currentMSecsSinceEpoch())); }
