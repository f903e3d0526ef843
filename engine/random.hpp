#pragma once
#include <cstdint>
#include <random>

namespace engine {

// The seedable random generator. The Mersenne Twister's output is fixed by the standard,
// and the range reduction is our own, so a seed gives the same numbers everywhere.
class Random {
public:
    void seed(std::uint64_t seed) { engine_.seed(static_cast<std::mt19937::result_type>(seed)); }

    // A whole number from lo to hi, both included; unbiased.
    int uniform(int lo, int hi) {
        if (hi <= lo) return lo;
        const std::uint32_t span = static_cast<std::uint32_t>(hi - lo) + 1;
        const std::uint32_t limit = static_cast<std::uint32_t>((std::uint64_t{1} << 32) / span * span - 1);
        for (;;) {
            const std::uint32_t r = static_cast<std::uint32_t>(engine_());
            if (limit == 0xFFFFFFFFu || r <= limit) return lo + static_cast<int>(r % span);
        }
    }

    // A whole number of 32 bits, every one as likely.
    std::uint32_t next32() { return static_cast<std::uint32_t>(engine_()); }

private:
    std::mt19937 engine_{5489u};
};

}  // namespace engine
