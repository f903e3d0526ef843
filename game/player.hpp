#pragma once
#include <array>
#include <string_view>

#include "engine/display.hpp"
#include "engine/input.hpp"
#include "engine/physics.hpp"
#include "engine/timers.hpp"

namespace gemwood::game {

struct Game;

// Tilt sensitivity by level "1" to "5"; any other text gets the middle one.
inline constexpr std::array<int, 5> kTiltSpeedByLevel{19, 22, 25, 32, 37};
inline constexpr int kTiltSpeedFallback = 25;
int tiltSpeedFor(std::string_view level);

inline constexpr double kPlayerX = 240, kPlayerY = 195;
inline constexpr std::int64_t kPlayerAnimMs = 150;
inline constexpr double kInvisibleAlpha = 0.45;
inline constexpr int kProtectionCycles = 5;  // the protection ends when the count reaches this
inline constexpr double kBubbleParkX = -100, kBubbleParkY = -100;
inline constexpr engine::CollisionFilter kPlayerFilter{2, 6};

// The character the player steers, and the electro bubble around it.
struct Player {
    engine::Node sprite;
    engine::Node electroBubble;
    bool framePositionLeft = true;  // "left" shows frame 1, "right" frame 2
    bool isInvisible = false;
    bool isElectro = false;
    int invisibleCycle = 1;
    int speed = kTiltSpeedFallback;
};

void buildPlayer(Game& game);
// Each tilt reading while playing: wrap at the edges first, then move by the reading.
void onTilt(Game& game, const engine::TiltEvent& reading);
void toggleFrame(Game& game);
// One world-clock tick of an invincible state; the fifth ends it.
void countInvincibility(Game& game);
// The run reset's character: back in the middle, unprotected, visible, with its body on.
void resetPlayer(Game& game);

}  // namespace gemwood::game
