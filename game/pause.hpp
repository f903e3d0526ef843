#pragma once
#include <array>

#include "engine/display.hpp"
#include "engine/input.hpp"
#include "engine/physics.hpp"
#include "engine/timers.hpp"
#include "game/powerups.hpp"

namespace gemwood::game {

struct Game;

// The open pause zone: a touch on its border lines is outside.
inline constexpr double kPauseZoneLeft = 50, kPauseZoneRight = 430, kPauseZoneTop = 50, kPauseZoneBottom = 270;
bool inPauseZone(double x, double y);

// The pause overlay and its lock marks, built once and hidden; a pause shows them above
// everything of the scene, and resume hides all of them again.
struct Pause {
    engine::Node overlay;
    std::array<engine::Node, kPowerUps.size()> lockMarks;  // mark n shows while the level is below n
    bool listening = false;  // the pause touch listener is registered
    // The 3-2-1 before a paused run goes on, when the player asked for it: built only then.
    engine::Node countdown;
    int countdownLeft = 0;  // seconds still to count; 0 when none runs
    engine::Timers::Id countdownTimer = 0;
};
inline constexpr int kCountdownSeconds = 3;
inline constexpr std::int64_t kCountdownStepMs = 1000;

void buildPauseOverlay(Game& game);
// A touch in the middle of the screen pauses a run, or resumes it.
void onPauseTouch(Game& game, const engine::TouchEvent& touch);
// Escape, P or a controller's Start: the same path as the touch.
void onPauseKey(Game& game, const engine::KeyEvent& key);
void onSystemEvent(Game& game, engine::SystemEvent event);

}  // namespace gemwood::game
