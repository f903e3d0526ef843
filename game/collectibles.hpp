#pragma once
#include <array>
#include <string_view>

#include "engine/display.hpp"
#include "engine/physics.hpp"
#include "game/kinds.hpp"
#include "game/powerups.hpp"
#include "game/run_state.hpp"

namespace gemwood::game {

struct Game;

inline constexpr engine::CollisionFilter kObjectFilter{4, 3};
inline constexpr std::int64_t kContactEffectDelayMs = 1;  // effects run just after the physics step

inline constexpr int kPowerUpPoints = 300;
inline constexpr int kCheckpointBonus = 3000;
// A checkpoint never slows the world below this many units a frame (it would stop, then
// scroll upwards, and the run could never end).
inline constexpr double kSlowestScrollSpeed = 2.0;

// Heights: where each object waits above the screen, and where it is recycled.
inline constexpr double kGemBottom = 352, kGemParkY = -100;
inline constexpr double kStarBottom = 354, kStarParkY = -400;
inline constexpr double kPowerUpBottom = 354, kPowerUpParkY = -200;
inline constexpr double kCheckpointBottom = 410, kCheckpointParkY = -280, kCheckpointX = 240;

struct Collectibles {
    std::array<engine::Node, 2> gems;
    engine::Node star, powerUp, checkpoint;
    bool starOnTheMove = false, powerUpOnTheMove = false, checkpointOnTheMove = false;
    PowerUpKind powerUpKind = 0;
};

void buildCheckpoint(Game& game);
void buildGems(Game& game);
void buildStar(Game& game);
void buildPowerUp(Game& game);
void moveGems(Game& game);
void movePowerUp(Game& game);
void moveCheckpoint(Game& game);
void moveStar(Game& game);
// Sets off the collectible of `spawn` (the power-up, the checkpoint or the star), if it is one.
void launchCollectibles(Game& game, Spawn spawn);
// Sets the power-up's next kind from the unlock level and the kind roll.
void rollPowerUpKind(Game& game);

// The bonus of the n-th checkpoint of a run.
int checkpointBonus(int n);
// The scroll speed after a checkpoint on `difficulty`.
double speedAfterCheckpoint(double speed, const Difficulty& difficulty);
// The run reset's gems: below the screen, shown, collectable.
void resetGems(Game& game);
// The run reset's power-up, bubble, checkpoint and star: parked below the screen, inert.
void resetParkedCollectibles(Game& game);

}  // namespace gemwood::game
