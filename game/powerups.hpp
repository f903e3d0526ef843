#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/physics.hpp"

namespace gemwood::game {

struct Game;

// The kind roll has this many sides: gems and power-ups both read it (one batch of rolls,
// so that every recorded session plays as it was recorded), each through its own table.
inline constexpr int kRollSides = 4;

// What collecting each power-up does.
void applyFire(Game& game);       // every hazard leaves play
void applyInvisible(Game& game);  // hazards pass through the player for a while
void applyElectro(Game& game);    // hazards the player touches for a while are destroyed
void applyHeart(Game& game);      // both hearts again

// The power-ups, one row each, in the order the unlock levels bring them: row n is
// unlocked at level n + 1. Every array of them (the pickup's frames, the lock marks, the
// announcements) is sized from this table.
struct PowerUp {
    std::string_view name;          // the trace's and the state dump's
    std::string_view pickupImage;   // the pickup's frame
    std::string_view notice;        // the banner when it is collected
    std::int64_t unlockScore;       // points in one run that unlock it
    std::string_view announcement;  // the full-screen image after the run that unlocked it
    engine::Point lockMark;         // where its lock mark stands over the pause overlay
    // For each roll 1..kRollSides, the unlock level from which that roll picks this kind
    // (0: never); a roll picks the last row that it reaches.
    std::array<std::int64_t, kRollSides> pickedFrom;
    bool onlyWhenHurt;  // picked only while a heart is missing, else the first row
    void (*effect)(Game&);
};
inline constexpr std::array kPowerUps{
    PowerUp{"fire", "fire-pickup.png", "Enemies Destroyed +300", 10000, "unlocked-fire.png", {120, 209},
            {1, 1, 1, 1}, false, applyFire},
    PowerUp{"invisible", "invisible-pickup.png", "Invincibility +300", 20000, "unlocked-invisible.png", {273, 209},
            {0, 3, 2, 2}, false, applyInvisible},
    PowerUp{"electro", "electro-pickup.png", "Destroy on Contact +300", 50000, "unlocked-electro.png", {120, 250},
            {0, 0, 3, 3}, false, applyElectro},
    PowerUp{"heart", "heart-pickup.png", "Extra Heart Earned +300", 70000, "unlocked-heart.png", {273, 252},
            {0, 0, 0, 4}, true, applyHeart},
};
// The highest unlock level: every power-up unlocked.
inline constexpr std::int64_t kTopUnlockLevel = static_cast<std::int64_t>(kPowerUps.size());
// An index into kPowerUps.
using PowerUpKind = std::size_t;

inline constexpr bool unlockScoresRise() {
    for (std::size_t i = 1; i < kPowerUps.size(); ++i)
        if (kPowerUps[i].unlockScore <= kPowerUps[i - 1].unlockScore) return false;
    return true;
}
static_assert(unlockScoresRise(), "each unlock level needs more points than the one before");

// The level a frame at `score` raises `level` to: straight to the highest reached, never lower.
std::int64_t unlockLevelFor(std::int64_t level, std::int64_t score);

// What a kind roll gives at an unlock level: no kind below level 1 or above the top one
// (the kind stays as it was), and whether the roll is used up (only once there is a choice).
struct KindChoice {
    bool changes;
    PowerUpKind kind;
    bool advancesRoll;
};
KindChoice powerUpKindFor(std::int64_t level, int roll, int hearts);

// The image a run that started at `before` and stands at `now` announces, or empty.
std::string_view unlockAnnouncementFor(std::int64_t before, std::int64_t now);

}  // namespace gemwood::game
