#pragma once
#include <array>
#include <cstdint>

namespace gemwood::game {

struct Game;

// The unlock levels by score, highest first: a frame jumps straight to the highest reached.
struct UnlockThreshold {
    std::int64_t score;
    std::int64_t level;
};
inline constexpr std::array kUnlockThresholds{UnlockThreshold{70000, 4}, UnlockThreshold{50000, 3},
                                              UnlockThreshold{20000, 2}, UnlockThreshold{10000, 1}};
// The level a frame at `score` raises `level` to (never lower).
std::int64_t unlockLevelFor(std::int64_t level, std::int64_t score);

inline constexpr std::int64_t kStartPlayDelayMs = 500;
inline constexpr std::int64_t kCollectDelayMs = 1;

// The scene's main loop: the playing branch runs every mover, the high-score, bubble and
// unlock steps; the attract branch scrolls part of the world behind the menu.
void runFrame(Game& game);
// Puts every counter, flag and world object into its starting state; play starts 500 ms later.
void resetRun(Game& game);

}  // namespace gemwood::game
