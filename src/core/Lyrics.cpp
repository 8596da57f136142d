#include "core/Lyrics.h"

std::optional<qsizetype> Lyrics::index(double seconds) const {
    if (!isSynced || lines.isEmpty()) return std::nullopt;
    const double limit = seconds + 0.001;
    std::optional<qsizetype> active;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!(lines[i].time <= limit)) break;  // later, or unordered
        active = i;
    }
    return active;
}
