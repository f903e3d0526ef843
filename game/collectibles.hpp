#pragma once
#include <array>
#include <string_view>

#include "engine/display.hpp"
#include "engine/physics.hpp"

namespace gemwood::game {

struct Game;

inline constexpr engine::CollisionFilter kObjectFilter{4, 3};
inline constexpr std::int64_t kContactEffectDelayMs = 1;  // effects run just after the physics step

// Gem art by theme; the frame shown is the kind roll, which changes only the look.
struct GemLook {
    std::string_view theme;
    std::array<std::string_view, 4> frames;
    std::string_view star;
};
inline constexpr std::array kGemLooks{
    GemLook{"classic", {"bluegem.png", "greengem.png", "orangegem.png", "pinkgem.png"}, "star.png"},
    GemLook{"spook", {"gem_spook.png", "gem_spook.png", "gem_spook.png", "gem_spook.png"}, "star_spook.png"},
};

// The four power-up kinds: their frame, what collecting one says.
enum class PowerUpKind { Fire, Invisible, Electro, Heart };
struct PowerUpRow {
    PowerUpKind kind;
    std::string_view name;
    std::string_view image;
    std::string_view notice;
};
inline constexpr std::array kPowerUps{
    PowerUpRow{PowerUpKind::Fire, "fire", "fire-pickup.png", "Enemies Destroyed +300"},
    PowerUpRow{PowerUpKind::Invisible, "invisible", "invisible-pickup.png", "Invincibility +300"},
    PowerUpRow{PowerUpKind::Electro, "electro", "electro-pickup.png", "Destroy on Contact +300"},
    PowerUpRow{PowerUpKind::Heart, "heart", "heart-pickup.png", "Extra Heart Earned +300"},
};
// The kind a roll of 1..4 gives at each unlock level 1..4 (level 4's last column is a heart
// only while a heart is missing, else fire), and whether the roll is used up.
struct KindRollRow {
    std::array<PowerUpKind, 4> byRoll;
    bool advancesRoll;
};
inline constexpr std::array kKindRolls{
    KindRollRow{{PowerUpKind::Fire, PowerUpKind::Fire, PowerUpKind::Fire, PowerUpKind::Fire}, false},
    KindRollRow{{PowerUpKind::Fire, PowerUpKind::Fire, PowerUpKind::Invisible, PowerUpKind::Invisible}, true},
    KindRollRow{{PowerUpKind::Fire, PowerUpKind::Invisible, PowerUpKind::Electro, PowerUpKind::Electro}, true},
    KindRollRow{{PowerUpKind::Fire, PowerUpKind::Invisible, PowerUpKind::Electro, PowerUpKind::Heart}, true},
};

inline constexpr int kPowerUpPoints = 300;
inline constexpr int kCheckpointBonus = 3000;
// How much each checkpoint brings the signed speed nearer to zero, by difficulty.
struct CheckpointSlowing {
    std::string_view difficulty;
    double step;
};
inline constexpr std::array kCheckpointSlowing{CheckpointSlowing{"easy", 0.2}, CheckpointSlowing{"medium", 0.4},
                                               CheckpointSlowing{"hard", 0.5}};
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
    PowerUpKind powerUpKind = PowerUpKind::Fire;
};

void buildCheckpoint(Game& game);
void buildGems(Game& game);
void buildStar(Game& game);
void buildPowerUp(Game& game);
void moveGems(Game& game);
void movePowerUp(Game& game);
void moveCheckpoint(Game& game);
void moveStar(Game& game);
void launchPowerUp(Game& game);
void launchCheckpoint(Game& game);
void launchStar(Game& game);
// Sets the power-up's next kind from the unlock level and the kind roll.
void rollPowerUpKind(Game& game);

// What a kind roll gives at an unlock level: no kind below level 1 or above 4 (the kind
// stays as it was), and whether the roll is used up.
struct KindChoice {
    bool changes;
    PowerUpKind kind;
    bool advancesRoll;
};
KindChoice powerUpKindFor(std::int64_t level, int roll, int hearts);
// The bonus of the n-th checkpoint of a run.
int checkpointBonus(int n);
// The scroll speed after a checkpoint on `difficulty`.
double speedAfterCheckpoint(double speed, std::string_view difficulty);
// The run reset's gems: below the screen, shown, collectable.
void resetGems(Game& game);
// The run reset's power-up, bubble, checkpoint and star: parked below the screen, inert.
void resetParkedCollectibles(Game& game);
std::string_view powerUpName(PowerUpKind kind);

}  // namespace gemwood::game
