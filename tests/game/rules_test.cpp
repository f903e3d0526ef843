// The game's rule tables, checked as tables.
#include <gtest/gtest.h>

#include "game/collectibles.hpp"
#include "game/hud.hpp"
#include "game/player.hpp"
#include "game/powerups.hpp"
#include "game/results.hpp"
#include "game/run.hpp"
#include "game/settings.hpp"

namespace gemwood::testing {
namespace {

// Commas are counted from the end of the digits, not of the text: 12345abc becomes 12,345abc. A
// minus sign is not counted as a digit, and empty text stays empty.
TEST(Rules, FormatThousands) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"0", "0"},           {"999", "999"},          {"1000", "1,000"},
                          {"100000", "100,000"}, {"1234567", "1,234,567"}, {"-3000", "-3,000"},
                          {"12345abc", "12,345abc"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(game::formatThousands(c.in), c.out) << c.in;
    // This value does not fit in 32 bits, so narrowing it on the way to text would show.
    EXPECT_EQ(game::formatThousands(std::int64_t{9876543210}), "9,876,543,210");
}

// One score can pass several thresholds at once: 70000 takes level 0 straight to 4. The level
// never drops, so a score of 10000 at level 2 leaves it at 2, and the scores one below a threshold
// pin its exact edge.
TEST(Rules, UnlockLevelJumpsToTheHighestThresholdReached) {
    struct Case {
        std::int64_t before, score, after;
    };
    const Case cases[] = {{0, 9999, 0},  {0, 10000, 1}, {0, 20000, 2},  {0, 35000, 2}, {1, 19999, 1},
                          {1, 69999, 3}, {3, 70000, 4}, {4, 99999, 4},  {2, 10000, 2}, {0, 70000, 4}};
    for (const auto& c : cases) EXPECT_EQ(game::unlockLevelFor(c.before, c.score), c.after) << c.before << "@" << c.score;
}

// The image follows the new level alone, so going from 0 to 3 skips the first two announcements.
// Empty text means nothing to announce: no rise, a saved level above the new one (7 to 4), or a
// negative earlier level even though the new one is higher.
TEST(Rules, UnlockAnnouncementShowsOnlyTheLatestLevel) {
    struct Case {
        std::int64_t before, now;
        const char* image;
    };
    const Case cases[] = {{0, 1, "unlocked-fire.png"},     {0, 3, "unlocked-electro.png"}, {1, 2, "unlocked-invisible.png"},
                          {2, 4, "unlocked-heart.png"},    {3, 4, "unlocked-heart.png"},   {2, 2, ""},
                          {4, 4, ""},                      {7, 4, ""},                     {-1, 2, ""}};
    for (const auto& c : cases) EXPECT_EQ(game::unlockAnnouncementFor(c.before, c.now), c.image) << c.before << "->" << c.now;
}

// A level outside the table gets 25 and is not clamped to the nearest one: "6" does not take the
// speed of level 5.
TEST(Rules, TiltSpeedAndCharacterFallbacks) {
    EXPECT_EQ(game::tiltSpeedFor("1"), 19);
    EXPECT_EQ(game::tiltSpeedFor("4"), 32);
    EXPECT_EQ(game::tiltSpeedFor("6"), 25);
    EXPECT_EQ(game::tiltSpeedFor("33"), 25);
}

TEST(Rules, ChoicesResolveToTheirRowsAndUnknownTextsWhereTheyAlwaysWent) {
    struct DifficultyCase {
        const char* stored;
        const char* name;
        const storage::RecordFiles* records;
    };
    // The stored text is a code, not a name. "easy" reaches the easy row only through the
    // fallback, as "x" and empty text do.
    const DifficultyCase difficulties[] = {{"0", "medium", &storage::kSharedRecords}, {"1", "easy", &storage::kEasyRecords},
                                           {"2", "hard", &storage::kSharedRecords},   {"x", "easy", &storage::kEasyRecords},
                                           {"", "easy", &storage::kEasyRecords},      {"easy", "easy", &storage::kEasyRecords}};
    for (const auto& c : difficulties) {
        const game::Difficulty& row = game::difficultyFor(c.stored);
        EXPECT_EQ(row.name, c.name) << c.stored;
        // This compares addresses, so medium and hard must point at the very same record files,
        // not at equal copies.
        EXPECT_EQ(row.records, c.records) << c.stored;
    }
    // An unknown difficulty scrolls down at easy's speed, never up.
    EXPECT_DOUBLE_EQ(game::difficultyFor("x").moveSpeed, -7.3);

    EXPECT_EQ(game::themeFor("spook").art, 1u);
    EXPECT_TRUE(game::themeFor("classic").music.has_value());
    // An unknown theme wears the classic art but plays no music.
    const game::Theme& unknown = game::themeFor("Spook");
    // Lookup is case-sensitive, so "Spook" counts as unknown although "spook" is a theme.
    EXPECT_EQ(unknown.art, 0u);
    EXPECT_EQ(unknown.background, game::themeFor("classic").background);
    EXPECT_FALSE(unknown.music.has_value());

    EXPECT_EQ(game::characterFor("green horn").body[0].y, -19);
    EXPECT_EQ(game::characterFor("zebra").name, "d");
}

TEST(Rules, PowerUpKindByUnlockLevelAndRoll) {
    // The kind each roll 1..4 gives at each unlock level 1..4, with a heart missing; with
    // both hearts the heart becomes fire.
    const char* const grid[4][4] = {{"fire", "fire", "fire", "fire"},
                                    {"fire", "fire", "invisible", "invisible"},
                                    {"fire", "invisible", "electro", "electro"},
                                    {"fire", "invisible", "electro", "heart"}};
    for (int level = 1; level <= 4; ++level) {
        for (int roll = 1; roll <= 4; ++roll) {
            // The last argument is the hearts left; 1 means one is missing, which lets level 4
            // with roll 4 give a heart.
            const auto choice = game::powerUpKindFor(level, roll, 1);
            // The kind is used as an index into the power-up table below, so the test stops here
            // if no choice was made.
            ASSERT_TRUE(choice.changes) << level << "/" << roll;
            EXPECT_EQ(game::kPowerUps[choice.kind].name, grid[level - 1][roll - 1]) << level << "/" << roll;
            // Only once there is a choice is the roll used up.
            EXPECT_EQ(choice.advancesRoll, level > 1) << level << "/" << roll;
        }
    }
    EXPECT_EQ(game::kPowerUps[game::powerUpKindFor(4, 4, 2).kind].name, "fire");
    // No level unlocked, a level from a hand-edited file beyond the top, or a roll off the die.
    for (const auto& [level, roll] : {std::pair{0, 3}, std::pair{5, 3}, std::pair{-2, 1}, std::pair{2, 0}, std::pair{2, 5}}) {
        // Out-of-range input is refused, not clamped: level 5 does not act as level 4, and the
        // roll is kept for later.
        const auto choice = game::powerUpKindFor(level, roll, 2);
        EXPECT_FALSE(choice.changes) << level << "/" << roll;
        EXPECT_FALSE(choice.advancesRoll) << level << "/" << roll;
    }
}

// The bonus stays at 3000 through the fourth checkpoint, then grows by 3000 at the fifth and again
// at the sixth. Each checkpoint also moves the negative speed toward zero by a step set by the
// difficulty: 0.5 on hard, 0.2 on easy, 0.4 on medium.
TEST(Rules, CheckpointBonusesAndSlowing) {
    EXPECT_EQ(game::checkpointBonus(1), 3000);
    EXPECT_EQ(game::checkpointBonus(4), 3000);
    EXPECT_EQ(game::checkpointBonus(5), 6000);
    EXPECT_EQ(game::checkpointBonus(6), 9000);
    double hard = -8.1;
    // Three hard steps go -8.1, -7.6, -7.1, -6.6. The result feeds the next call, so rounding adds
    // up and the tolerance is wider than for the single steps below.
    for (int i = 0; i < 3; ++i) hard = game::speedAfterCheckpoint(hard, game::difficultyFor("2"));
    EXPECT_NEAR(hard, -6.6, 1e-9);
    EXPECT_NEAR(game::speedAfterCheckpoint(-7.3, game::difficultyFor("1")), -7.1, 1e-12);
    EXPECT_NEAR(game::speedAfterCheckpoint(-7.7, game::difficultyFor("0")), -7.3, 1e-12);
    // Never nearer to zero than 2 units a frame: a long run keeps scrolling down.
    double medium = -7.7;
    // Without the limit, 40 steps of 0.4 would end at +8.3 and scroll the world upward. Fourteen
    // steps reach -2.1 and a fifteenth would pass -2.0, so the speed must settle within one step
    // of the limit, between -2.4 and -2.0.
    for (int i = 0; i < 40; ++i) medium = game::speedAfterCheckpoint(medium, game::difficultyFor("0"));
    EXPECT_LE(medium, -2.0);
    EXPECT_GT(medium, -2.4);
}

}  // namespace
}  // namespace gemwood::testing
