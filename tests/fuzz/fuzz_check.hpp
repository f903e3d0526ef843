#pragma once

#include <cstdio>
#include <cstdlib>

namespace gemwood::fuzz {

// Stops the run when a property of the code under test does not hold: libFuzzer keeps the
// input that did it, and the corpus run fails on it.
inline void check(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", property);
    std::abort();
}

}  // namespace gemwood::fuzz
