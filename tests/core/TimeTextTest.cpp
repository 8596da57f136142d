/*
 * Checks that minutesAndSeconds shows minutes followed by two-digit seconds, including for odd,
 * non-finite and huge inputs.
 */
#include "core/TimeText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(TimeText, MinutesAndTwoDigitSeconds) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* text;
    };
    // Fractions are dropped (65.9 gives 1:05), and minutes never roll over into hours (3725.9
    // gives 62:05). Negatives, infinities and NaN give 0:00. For 1e20, dividing by 60 gives
    // 1666666666666666666 minutes and 40 seconds.
    const Case cases[] = {
        {0, "0:00"},          {5, "0:05"},          {59.99, "0:59"},       {60, "1:00"},
        {65.9, "1:05"},       {187, "3:07"},        {3600, "60:00"},       {3725.9, "62:05"},
        {-1, "0:00"},         {-0.0, "0:00"},       {inf, "0:00"},         {-inf, "0:00"},
        {std::nan(""), "0:00"},
        // Near and far beyond the largest 64-bit count of seconds the text stays exact.
        {8.9e18, "148333333333333333:20"},
        {9.0e18, "150000000000000000:00"},
        {9.3e18, "155000000000000000:00"},
        {1e20, "1666666666666666666:40"},
    };
    for (const Case& c : cases) EXPECT_EQ(minutesAndSeconds(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}
