#pragma once

#include <QString>

#include <chrono>

// What the receiver program says of itself when asked with "-V". A receiver that speaks AirPlay 1 only
// needs no clock helper: its version line carries the word "AirPlay1" (for example 3.3.8-tundra-AirPlay1).
namespace ReceiverProfile {

bool isAirPlay1Only(const QString& versionOutput);

// The program's "-V" answer, trimmed; empty when it cannot be run or says nothing within `limit`. The
// limit is generous: a receiver that answers late on a busy machine would otherwise be taken for one
// that needs the clock helper.
QString versionOf(const QString& executable, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace ReceiverProfile
