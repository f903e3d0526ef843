// The game's rule tables, checked as tables.
#include <gtest/gtest.h>

#include "game/collectibles.hpp"
#include "game/hud.hpp"
#include "game/player.hpp"
#include "game/results.hpp"
#include "game/run.hpp"
#include "game/settings.hpp"

namespace gemwood::testing {
namespace {

TEST(Rules, FormatThousands) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"0", "0"},           {"999", "999"},          {"1000", "1,000"},
                          {"100000", "100,000"}, {"1234567", "1,234,567"}, {"-3000", "-3,000"},
                          {"12345abc", "12,345abc"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(game::formatThousands(c.in), c.out) << c.in;
    EXPECT_EQ(game::formatThousands(std::int64_t{9876543210}), "9,876,543,210");
}

TEST(Rules, UnlockLevelJumpsToTheHighestThresholdReached) {
    struct Case {
        std::int64_t before, score, after;
    };
    const Case cases[] = {{0, 9999, 0},  {0, 10000, 1}, {0, 20000, 2},  {0, 35000, 2}, {1, 19999, 1},
                          {1, 69999, 3}, {3, 70000, 4}, {4, 99999, 4},  {2, 10000, 2}, {0, 70000, 4}};
    for (const auto& c : cases) EXPECT_EQ(game::unlockLevelFor(c.before, c.score), c.after) << c.before << "@" << c.score;
}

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

TEST(Rules, TiltSpeedAndCharacterFallbacks) {
    EXPECT_EQ(game::tiltSpeedFor("1"), 19);
    EXPECT_EQ(game::tiltSpeedFor("4"), 32);
    EXPECT_EQ(game::tiltSpeedFor("6"), 25);
    EXPECT_EQ(game::tiltSpeedFor("33"), 25);
    EXPECT_EQ(game::characterLook("green horn").body[0].y, -19);
    EXPECT_EQ(game::characterLook("zebra").gameChar, "d");
    EXPECT_EQ(game::difficultyFor("2").difficulty, "hard");
    EXPECT_DOUBLE_EQ(game::difficultyFor("x").moveSpeed, -7.3);
}

TEST(Rules, PowerUpKindByUnlockLevelAndRoll) {
    using game::PowerUpKind;
    struct Case {
        std::int64_t level;
        int roll, hearts;
        bool changes;
        PowerUpKind kind;
        bool advances;
    };
    const Case cases[] = {
        {0, 3, 2, false, PowerUpKind::Fire, false},     {5, 3, 2, false, PowerUpKind::Fire, false},
        {1, 4, 2, true, PowerUpKind::Fire, false},      {2, 2, 2, true, PowerUpKind::Fire, true},
        {2, 3, 2, true, PowerUpKind::Invisible, true},  {3, 2, 2, true, PowerUpKind::Invisible, true},
        {3, 4, 1, true, PowerUpKind::Electro, true},    {4, 3, 2, true, PowerUpKind::Electro, true},
        {4, 4, 2, true, PowerUpKind::Fire, true},       {4, 4, 1, true, PowerUpKind::Heart, true},
    };
    for (const auto& c : cases) {
        const auto choice = game::powerUpKindFor(c.level, c.roll, c.hearts);
        EXPECT_EQ(choice.changes, c.changes) << c.level << "/" << c.roll;
        if (c.changes) {
            EXPECT_EQ(choice.kind, c.kind) << c.level << "/" << c.roll;
        }
        EXPECT_EQ(choice.advancesRoll, c.advances) << c.level << "/" << c.roll;
    }
}

TEST(Rules, CheckpointBonusesAndSlowing) {
    EXPECT_EQ(game::checkpointBonus(1), 3000);
    EXPECT_EQ(game::checkpointBonus(4), 3000);
    EXPECT_EQ(game::checkpointBonus(5), 6000);
    EXPECT_EQ(game::checkpointBonus(6), 9000);
    double hard = -8.1;
    for (int i = 0; i < 3; ++i) hard = game::speedAfterCheckpoint(hard, "hard");
    EXPECT_NEAR(hard, -6.6, 1e-9);
    EXPECT_NEAR(game::speedAfterCheckpoint(-7.3, "easy"), -7.1, 1e-12);
    EXPECT_NEAR(game::speedAfterCheckpoint(-7.7, "medium"), -7.3, 1e-12);
    // Never nearer to zero than 2 units a frame: a long run keeps scrolling down.
    double medium = -7.7;
    for (int i = 0; i < 40; ++i) medium = game::speedAfterCheckpoint(medium, "medium");
    EXPECT_LE(medium, -2.0);
    EXPECT_GT(medium, -2.4);
}

}  // namespace
}  // namespace gemwood::testing
