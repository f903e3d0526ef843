// The soft limiter at the end of the mix: quiet passages pass untouched, any sum stays
// under the ceiling, and the gain comes back once the loud moment is over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/limiter.hpp"

namespace {

constexpr int kRate = 44100;
constexpr double kThreshold = 0.75, kCeiling = 0.97, kReleaseMs = 120;

// A stereo tone of `peak` for `seconds`.
std::vector<float> tone(double peak, double seconds, double hz) {
    std::vector<float> out;
    for (int i = 0; i < static_cast<int>(seconds * kRate); ++i) {
        const auto v = static_cast<float>(peak * std::sin(2 * M_PI * hz * i / kRate));
        out.push_back(v);
        out.push_back(-v);
    }
    return out;
}

TEST(Limiter, LeavesQuietMixAloneHoldsLoudSumsUnderTheCeilingAndLetsGo) {
    engine::Limiter limiter(kThreshold, kCeiling, kReleaseMs, kRate);
    std::vector<float> quiet = tone(0.7, 0.5, 440);
    const std::vector<float> original = quiet;
    limiter.process(quiet.data(), quiet.size() / 2, 2);
    EXPECT_EQ(quiet, original);

    // Three layers at once, summed to 2.4 times full scale.
    std::vector<float> loud = tone(2.4, 0.5, 330);
    limiter.process(loud.data(), loud.size() / 2, 2);
    float peak = 0;
    for (const float v : loud) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, kCeiling);
    EXPECT_GT(peak, kThreshold);  // limited, not muted

    // A second after the loud moment the quiet mix passes untouched again.
    std::vector<float> after = tone(0.5, 1.5, 440);
    const std::vector<float> before = after;
    limiter.process(after.data(), after.size() / 2, 2);
    const std::size_t oneSecond = 2 * kRate;
    EXPECT_TRUE(std::equal(after.begin() + oneSecond, after.end(), before.begin() + oneSecond));
}

}  // namespace
