#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The 30-per-second refresh of the active lyric line while it plays. Ticks fall on a fixed grid of
// 1/30 s counted from 1 January 2001 00:00:00 UTC, so every view that sweeps moves in step.
class LyricTicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)

public:
    explicit LyricTicker(QObject* parent = nullptr);

    bool running() const { return running_; }
    void setRunning(bool running);

    // Milliseconds from `nowMsecsSinceEpoch` to the next tick of the grid (1 to 34).
    static int delayToNextTick(qint64 nowMsecsSinceEpoch);

Q_SIGNALS:
    void runningChanged();
    void tick();

private:
    void schedule();

    bool running_ = false;
    QTimer timer_;
};
