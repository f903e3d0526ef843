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
// Puts every counter, flag and world object into its starting state, from the run's seed and
// the settings alone, whatever came before; the world stands still until play starts 500 ms
// later. Its inputs are captured from the next tick on, for the run's record.
void resetRun(Game& game);
// Hands the run that has just ended, as its record, to where finished runs go.
void reportRun(Game& game);

}  // namespace gemwood::game
