#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/time.hpp"

#include "game/stats.hpp"

namespace gemwood::game {

// What the world's clock launches. Each has a counter, one more at every wrap of the strip
// left1; at its count the counter starts again at 1 and the objects of that spawn set off.
enum class Spawn { PowerUp, Checkpoint, Star, BigEnemy, Pond };
struct SpawnRule {
    Spawn spawn;
    std::string_view counter;  // the counter's name in the state dump
    int launchAt;              // wraps
    bool needsUnlock;          // waits for the first unlock; until then its counter keeps growing
};
inline constexpr std::array kSpawnRules{
    SpawnRule{Spawn::PowerUp, "pickupCounter", 6, true},  SpawnRule{Spawn::Checkpoint, "checkpointCounter", 13, false},
    SpawnRule{Spawn::Star, "starCounter", 3, false},      SpawnRule{Spawn::BigEnemy, "bigEnemyCounter", 3, false},
    SpawnRule{Spawn::Pond, "pondCounter", 3, false},
};
inline constexpr bool spawnRulesInOrder() {
    for (std::size_t i = 0; i < kSpawnRules.size(); ++i)
        if (static_cast<std::size_t>(kSpawnRules[i].spawn) != i) return false;
    return true;
}
static_assert(spawnRulesInOrder(), "kSpawnRules has one row per Spawn, in its order");

// The state of one run, shared by the units of the game scene.
struct RunState {
    bool isPlaying = false;
    bool isAttract = false;
    bool highScoreNoticed = false;
    int hearts = 2;
    int combo = 0;
    int runGems = 0;
    int runBestCombo = 0;
    int treeCycles = 1;  // the score level: one more at each wrap of the strip left1
    std::array<int, kSpawnRules.size()> spawnCounters = [] {
        std::array<int, kSpawnRules.size()> ones{};
        ones.fill(1);
        return ones;
    }();
    int checkpointsReached = 0;

    int& spawnCounter(Spawn spawn) { return spawnCounters[static_cast<std::size_t>(spawn)]; }
    int playedFrames = 0;                  // frames in play, for the lifetime stats
    EndCause endedBy = EndCause::Bunny;    // set when the last heart is lost
    std::int64_t playedMs() const { return playedFrames * 1000LL / engine::Time::kTicksPerSecond; }

    std::uint32_t seed = 0;               // the world of the run follows from it
    std::optional<std::int64_t> daily;    // the daily run's number, when it is one
    std::uint64_t ticket = 0;             // the scores service's for the finished run, if sent
};

// The daily run a scene plays, when it plays one: each run of the scene is that day's.
struct DailyRun {
    std::int64_t number = 0;
    std::uint32_t seed = 0;
};

}  // namespace gemwood::game
