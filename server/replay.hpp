#pragma once
#include <cstdint>
#include <string>

#include "game/run_record.hpp"

namespace gemwood::server {

// How a replay ended.
enum class ReplayEnd {
    GameOver,   // the run came to its game over
    NoGameOver, // its inputs ran out, and some ticks more, with the run still going
    OutOfTime,  // it took more processor time than it was given
};

struct Replayed {
    ReplayEnd end = ReplayEnd::NoGameOver;
    game::RunResult result;  // at the game over
    std::int64_t ticks = 0;  // from the first tick of its inputs to the game over
    double cpuSeconds = 0;
};

// Plays a run from its record alone (seed, settings, inputs), in a game scene of its own
// with nothing but the rules: no window, pictures, fonts or sound, and none of the
// player's files. Runs on any thread, several at once. It plays at most the record's own
// length and a second more, and stops once it has used `cpuSeconds` of this thread's time.
// With a `trace` file, it writes the game's trace there (to look into a run kept as wrong).
Replayed replayRun(const game::RunRecord& record, double cpuSeconds, const std::string& trace = {});

// Whether the replay came to what the record claims: the same result at the same tick.
bool confirms(const Replayed& replayed, const game::RunRecord& record);

}  // namespace gemwood::server
