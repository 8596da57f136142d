/*
 * Writes whole seconds as minutes and two-digit seconds, and uses decimal long division when the
 * value exceeds a 64-bit integer.
 */
#include "core/TimeText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

QString minutesAndSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return QStringLiteral("0:00");
    const double whole = std::trunc(seconds);
    QString minutes;
    int rest = 0;
    // 9.0e18 is below the int64 maximum of about 9.22e18, so the cast cannot overflow.
    if (whole < 9.0e18) {
        const auto s = static_cast<std::int64_t>(whole);
        minutes = QString::number(s / 60);
        rest = static_cast<int>(s % 60);
    } else {
        // Beyond what an integer holds: divide the exact decimal digits of the value by 60.
        char digits[400];
        // "%.0f" prints the double's exact integer, at most 309 digits, which fits the buffer.
        std::snprintf(digits, sizeof digits, "%.0f", whole);
        for (const char* d = digits; *d; ++d) {
            rest = rest * 10 + (*d - '0');
            // Leading zero digits of the quotient are skipped. For 125: 1 and then 12 add nothing,
            // 125 appends '2' and leaves 5, giving "2:05".
            if (!minutes.isEmpty() || rest >= 60) minutes.append(QLatin1Char(char('0' + rest / 60)));
            rest %= 60;
        }
    }
    return minutes + QLatin1Char(':') + QString::number(rest).rightJustified(2, QLatin1Char('0'));
}
