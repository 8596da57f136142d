/*
 * Returns the whole frames of carry plus chunk and keeps the rest. With 8-byte frames, carry 3 and
 * chunk 10 return 8 bytes and carry 5.
 */
#include "receiver/audio/FrameAligner.h"

QByteArray FrameAligner::take(const QByteArray& chunk) {
    if (carry_.isEmpty() && chunk.size() % frameBytes_ == 0) return chunk;
    QByteArray joined = carry_ + chunk;
    const qsizetype whole = joined.size() / frameBytes_ * frameBytes_;
    carry_ = joined.mid(whole);
    joined.truncate(whole);
    return joined;
}
