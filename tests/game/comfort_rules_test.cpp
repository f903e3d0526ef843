// The lifetime stats' file form and the comfort settings' stored forms and steering rule.
#include <gtest/gtest.h>

#include "game/stats.hpp"
#include "storage/comfort.hpp"

namespace gemwood::testing {
namespace {

TEST(Stats, ARunAddsToItsGroupAndTheFileReadsBackAsWritten) {
    game::LifetimeStats stats;
    game::addRun(stats.shared, {1200, 65'000, 2, game::EndCause::Pond});
    game::addRun(stats.shared, {300, 5'000, 0, game::EndCause::Bunny});
    game::addRun(stats.easy, {50, 1'000, 0, game::EndCause::Bomb});
    EXPECT_EQ(stats.shared.runs, 2);
    EXPECT_EQ(stats.shared.playedMs, 70'000);
    EXPECT_EQ(stats.shared.totalScore, 1500);
    EXPECT_EQ(stats.shared.longestRunMs, 65'000);
    EXPECT_EQ(stats.shared.checkpoints, 2);
    // Slots follow the end causes: the pond and bunny runs fill the first and last, and the bomb
    // run below fills the second. Reordering the causes would shift these counts.
    EXPECT_EQ(stats.shared.endedBy, (std::array<std::int64_t, 4>{1, 0, 0, 1}));
    EXPECT_EQ(stats.easy.endedBy, (std::array<std::int64_t, 4>{0, 1, 0, 0}));
    const std::string text = game::formatStats(stats);
    // The whole record has to stay on one line, with both groups in it.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(game::parseStats(text), stats);
}

TEST(Stats, ADamagedFileKeepsWhatItCanAndNeverFails) {
    struct Case {
        const char* text;
        std::int64_t sharedRuns, easyRuns;
    };
    // A field that cannot be read is dropped without losing its neighbours: "pond=x" leaves runs=4
    // standing. A negative count reads as 0, an unknown group adds to neither total, and a number
    // too long for 64 bits is capped at 999,999,999,999.
    const Case cases[] = {{"", 0, 0},
                          {"0", 0, 0},
                          {"shared runs=4 pond=x", 4, 0},
                          {"easy runs=-3; shared runs=2 nonsense colour=9", 2, 0},
                          {"weird runs=7; easy runs=5", 0, 5},
                          {"shared runs=99999999999999999999", 999'999'999'999, 0}};
    for (const auto& c : cases) {
        const game::LifetimeStats s = game::parseStats(c.text);
        EXPECT_EQ(s.shared.runs, c.sharedRuns) << c.text;
        EXPECT_EQ(s.easy.runs, c.easyRuns) << c.text;
    }
    // Part seconds are cut, not rounded: 65,999 ms is 65 whole seconds, so 1:05.
    EXPECT_EQ(game::formatDuration(65'999), "1:05");
    EXPECT_EQ(game::formatDuration(3'723'000), "1:02:03");
}

TEST(Comfort, SteeringLeansFromNeutralLessTheDeadZone) {
    struct Case {
        double neutral;
        std::size_t zone;  // row of kDeadZones: off, small, large
        double reading, steering;
    };
    // Neutral is subtracted first, then the zone is taken off the size of the lean, keeping its
    // sign. In the last row 0.3 - 0.1 leaves 0.2, and the large zone's 0.08 brings it to 0.12. A
    // lean inside the zone gives 0, so steering starts from zero at its edge without a jump.
    const Case cases[] = {
        {0, 0, -0.2, -0.2},     {0, 0, 0.013, 0.013},  // the defaults: the reading itself
        {-0.3, 0, -0.3, 0},     {-0.3, 0, -0.1, 0.2},  // a reading equal to neutral steers straight
        {0, 1, 0.02, 0},        {0, 1, -0.1, -0.07},   // small: 0.03 g taken off the lean
        {0, 2, 0.08, 0},        {0.1, 2, 0.3, 0.12},
    };
    for (const auto& c : cases) {
        storage::Comfort comfort;
        comfort.neutralTiltG = c.neutral;
        comfort.deadZone = c.zone;
        EXPECT_NEAR(storage::steeringTilt(comfort, c.reading), c.steering, 1e-12) << c.neutral << " " << c.reading;
    }
    EXPECT_EQ(storage::steeringTilt(storage::Comfort{}, -0.2), -0.2);  // exactly, for the recordings
}

TEST(Comfort, StoredFormsReadBackAndRefuseWhatTheyAreNot) {
    EXPECT_EQ(storage::formatNeutralTilt(-0.25), "-0.250");
    // Writing clamps to 1 g, while reading refuses an out-of-range text such as "2.5" and falls
    // back to 0.
    EXPECT_EQ(storage::formatNeutralTilt(3), "1.000");
    EXPECT_DOUBLE_EQ(storage::parseNeutralTilt("-0.250"), -0.25);
    for (const char* bad : {"", "0", "abc", "2.5", "nan", "0.1x"}) EXPECT_EQ(storage::parseNeutralTilt(bad), 0) << bad;
    EXPECT_EQ(storage::formatVolume(0.4), "40%");
    EXPECT_EQ(storage::formatVolume(0), "0%");
    // Starts outside the valid range, so the 0 below can only come from the parser.
    double v = -1;
    EXPECT_TRUE(storage::parseVolume("0%", v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(storage::parseVolume("100%", v));
    EXPECT_EQ(v, 1);
    for (const char* bad : {"0", "", "%", "101%", "-5%", "50", "5 %"}) {
        // Set afresh for each text, to show that a refused one leaves the caller's volume
        // untouched.
        v = 0.7;
        EXPECT_FALSE(storage::parseVolume(bad, v)) << bad;
        EXPECT_EQ(v, 0.7) << bad;
    }
}

}  // namespace
}  // namespace gemwood::testing
