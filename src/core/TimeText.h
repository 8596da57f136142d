#pragma once

#include <QString>

// Minutes and seconds of a time ("%d:%02d" of the whole seconds): "0:00" for a negative or non-finite
// value; a value beyond a 64-bit count of seconds (only a malformed sender gives one) still reads exactly.
QString minutesAndSeconds(double seconds);
