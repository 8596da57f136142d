#pragma once

#include <QString>

// What the receiver program says of itself when asked with "-V". A receiver that speaks AirPlay 1 only
// needs no clock helper: its version line carries the word "AirPlay1" (for example 3.3.8-tundra-AirPlay1).
namespace ReceiverProfile {

bool isAirPlay1Only(const QString& versionOutput);

// The program's "-V" answer, trimmed; empty when it cannot be run or says nothing within two seconds.
QString versionOf(const QString& executable);

}  // namespace ReceiverProfile
