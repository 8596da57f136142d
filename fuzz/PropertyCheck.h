#pragma once

#include <cstdio>
#include <cstdlib>

// Ends the fuzz run with a finding when a property of the code under test does not hold.
inline void check(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}
