#pragma once

#include <QDateTime>

// Library dates are seconds since 1 January 2001 00:00:00 UTC, kept as a plain double so that a value
// read from the index is written back exactly.
namespace ReferenceDate {

inline constexpr qint64 unixSecondsAtReference = 978307200;

inline double now() { return QDateTime::currentMSecsSinceEpoch() / 1000.0 - unixSecondsAtReference; }

}  // namespace ReferenceDate
