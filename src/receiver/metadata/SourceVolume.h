#pragma once

#include <QString>

#include <optional>

// The sender's volume as the receiver reports it ("pvol": decibels first, then three more numbers).
// 0 dB is full volume, -30 dB the quietest audible step; anything lower (-144) is muted.
namespace SourceVolume {

struct Reading {
    double decibels = 0;
    double volume = 0;  // 0 to 1
};

// None when the text holds no number first.
std::optional<Reading> parse(const QString& pvolText);

// The log line for a reading, e.g. 投送端音量 pvol="-15.00,0.00,0.00,0.00" → -15.0 dB → 50%
QString logLine(const QString& pvolText, const Reading& reading);

}  // namespace SourceVolume

// A number in its shortest decimal form that reads back as the same value, with at least one digit
// after the point (-15 gives "-15.0").
QString shortestDecimal(double value);
