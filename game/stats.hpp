#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/value_files.hpp"

namespace gemwood::game {

// What ended a run: the hazard that took the last heart.
enum class EndCause { Bunny, Bomb, BigEnemy, Pond };
struct EndCauseRow {
    EndCause cause;
    std::string_view stored;  // its key in the stats file
    std::string_view label;   // on the scores board
};
inline constexpr std::array kEndCauses{
    EndCauseRow{EndCause::Bunny, "bunny", "Bunnies"},
    EndCauseRow{EndCause::Bomb, "bomb", "Bomb"},
    EndCauseRow{EndCause::BigEnemy, "beast", "Big beast"},
    EndCauseRow{EndCause::Pond, "pond", "Pond"},
};

// Lifetime stats of one record group.
struct GroupStats {
    std::int64_t runs = 0;
    std::int64_t playedMs = 0;      // game time in play, pauses left out
    std::int64_t totalScore = 0;
    std::int64_t longestRunMs = 0;
    std::int64_t checkpoints = 0;
    std::array<std::int64_t, kEndCauses.size()> endedBy{};  // by EndCause
    bool operator==(const GroupStats&) const = default;
};

// Both groups, as the stats file keeps them: easy, and medium with hard.
struct LifetimeStats {
    GroupStats easy, shared;
    GroupStats& of(bool easyGroup) { return easyGroup ? easy : shared; }
    const GroupStats& of(bool easyGroup) const { return easyGroup ? easy : shared; }
    bool operator==(const LifetimeStats&) const = default;
};

// What one finished run adds.
struct RunSummary {
    std::int64_t score = 0;
    std::int64_t playedMs = 0;
    std::int64_t checkpoints = 0;
    EndCause endedBy = EndCause::Bunny;
};
// Counts `run` into `stats`; every sum stays within what a record file may hold.
void addRun(GroupStats& stats, const RunSummary& run);

// The stats file's one line: "easy runs=N time=MS score=N longest=MS checkpoints=N bunny=N
// bomb=N beast=N pond=N; shared ..." Parsing takes what it can: an unknown key, a damaged
// field or a missing group reads as 0, so a hand-edited file never stops the game.
[[nodiscard]] std::string formatStats(const LifetimeStats& stats);
[[nodiscard]] LifetimeStats parseStats(std::string_view text);
// Reads the stats file without creating it.
[[nodiscard]] LifetimeStats loadStats(storage::ValueFiles& values);

// "1:02:03" or "2:03": a game time in hours, minutes and seconds.
[[nodiscard]] std::string formatDuration(std::int64_t ms);

}  // namespace gemwood::game
