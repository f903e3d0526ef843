#pragma once
#include <array>
#include <string_view>

#include "engine/display.hpp"
#include "engine/input.hpp"
#include "engine/physics.hpp"
#include "engine/timers.hpp"

namespace gemwood::game {

struct Game;

// A character's two running frames in each theme, their drawn sizes and its body.
struct CharacterLook {
    std::string_view gameChar;
    std::array<std::string_view, 2> classic;
    double classicSize;
    std::array<std::string_view, 2> spook;
    double spookSize;
    std::array<engine::Point, 4> body;  // corners of the body's rectangle, centred
};
inline constexpr std::array kCharacterLooks{
    CharacterLook{"d", {"dash-left.png", "dash-right.png"}, 46, {"dash-left_spook.png", "dash-right_spook.png"}, 46,
                  {{{-9, -18}, {9, -18}, {9, 18}, {-9, 18}}}},
    CharacterLook{"ms. d", {"girldash-left.png", "girldash-right.png"}, 46,
                  {"girldash-left_spook.png", "girldash-right_spook.png"}, 52,
                  {{{-9, -18}, {9, -18}, {9, 18}, {-9, 18}}}},
    CharacterLook{"purple moe", {"purplemoe-left.png", "purplemoe-right.png"}, 52,
                  {"purplemoe-left_spook.png", "purplemoe-right_spook.png"}, 52,
                  {{{-8, -17}, {8, -17}, {8, 17}, {-8, 17}}}},
    CharacterLook{"green horn", {"greenhorn-left.png", "greenhorn-right.png"}, 52,
                  {"greenhorn-left_spook.png", "greenhorn-right_spook.png"}, 52,
                  {{{-8, -19}, {8, -19}, {8, 19}, {-8, 19}}}},
};
// A character the game does not know (a hand-edited file) looks and collides like "d".
const CharacterLook& characterLook(std::string_view gameChar);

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
