#pragma once

#include <QByteArray>

// Cuts a byte stream into whole frames: what a read leaves of an unfinished frame is kept and completed
// by the next read, so nothing downstream ever sees a partial frame.
class FrameAligner {
public:
    explicit FrameAligner(int frameBytes) : frameBytes_(frameBytes) {}

    // The whole frames that `chunk` completes (shared with `chunk` when nothing is carried over).
    QByteArray take(const QByteArray& chunk);

    qsizetype carried() const { return carry_.size(); }

private:
    const int frameBytes_;
    QByteArray carry_;
};
