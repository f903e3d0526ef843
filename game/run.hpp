#pragma once
#include <array>
#include <cstdint>

namespace gemwood::game {

struct Game;

inline constexpr std::int64_t kStartPlayDelayMs = 500;
inline constexpr std::int64_t kCollectDelayMs = 1;

// The scene's main loop: the playing branch runs every mover, the high-score, bubble and
// unlock steps; the attract branch scrolls part of the world behind the menu.
void runFrame(Game& game);
// Puts every counter, flag and world object into its starting state; play starts 500 ms later.
void resetRun(Game& game);

}  // namespace gemwood::game
