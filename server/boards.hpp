#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "server/calendar.hpp"

namespace gemwood::server {

// Which boards there are and how their rows are counted. A board is the runs of one
// difficulty over one scope (all time, this week, today), or one day's daily run. Its id is
// computed, never looked up: every server names the same board the same number.

enum class Scope { All, Week, Day };

struct ScopeRow {
    Scope scope;
    std::string_view name;  // as the API's `scope` and the answers' `ranks` name it
};
inline constexpr std::array kScopes{
    ScopeRow{Scope::All, "all"},
    ScopeRow{Scope::Week, "week"},
    ScopeRow{Scope::Day, "day"},
};
std::optional<Scope> scopeNamed(std::string_view name);

// The boards of a difficulty. The codes are stored in board ids: they never change.
struct DifficultyBoards {
    std::string_view difficulty;  // game::Difficulty::name
    std::int64_t code;
};
inline constexpr std::array kDifficultyBoards{
    DifficultyBoards{"easy", 1},
    DifficultyBoards{"medium", 2},
    DifficultyBoards{"hard", 3},
};
inline constexpr std::int64_t kDailyBoardCode = 4;
std::optional<DifficultyBoards> difficultyBoardsNamed(std::string_view difficulty);

using BoardId = std::int64_t;

// The board of `difficulty` over `scope`'s period that holds `today`.
BoardId difficultyBoard(const DifficultyBoards& difficulty, Scope scope, UtcDay today);
// Daily run number `daily`'s board.
BoardId dailyBoard(std::int64_t daily);

// A board counts its rows per bucket of scores, so that a rank is the sum of the few
// thousand buckets above a score plus the rows inside its own bucket, whatever the rank: a
// bucket spans about one part in a hundred of its scores (every score below 128 has its
// own), so no bucket holds much of a board. Buckets grow with the score.
std::int64_t scoreBucket(std::int64_t score);
// The lowest score of `bucket`.
std::int64_t bucketFloor(std::int64_t bucket);

}  // namespace gemwood::server
