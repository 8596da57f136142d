#pragma once

#include <QtGlobal>

#include <chrono>

// Library dates are seconds since 1 January 2001 00:00:00 UTC, kept as a plain double so that a value
// read from the index is written back exactly.
namespace ReferenceDate {

inline constexpr qint64 unixSecondsAtReference = 978307200;

// Microseconds, so that files met one after another in a scan get increasing dates.
inline double now() {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return double(micros - unixSecondsAtReference * 1000000) / 1e6;
}

}  // namespace ReferenceDate
