/*
 * Packs a board's identity into one integer, and maps scores to count buckets and back. Nothing
 * here holds state: names select table rows, and a row with a scope and a day gives an id.
 * scoreBucket and bucketFloor share one layout, so they must change together.
 */
#include "server/boards.hpp"

#include <algorithm>
#include <bit>

namespace gemwood::server {
namespace {

// Scores below this have a bucket each; above, a bucket is 1/64 to 1/128 of its score.
constexpr std::int64_t kExactBuckets = 128;
constexpr int kMantissaBits = 7;
constexpr std::int64_t kBucketsPerOctave = kExactBuckets / 2;

// The period fills the low 32 bits, so it must be neither negative nor wider than that, and
// scopeCode must stay below 4. Medium over a week is (2 * 4 + 1) << 32 with Monday's day number
// below.
constexpr BoardId boardId(std::int64_t code, std::int64_t scopeCode, std::int64_t period) {
    return (code * 4 + scopeCode) << 32 | period;
}

}  // namespace

std::optional<Scope> scopeNamed(std::string_view name) {
    const auto row = std::find_if(kScopes.begin(), kScopes.end(), [&](const ScopeRow& s) { return s.name == name; });
    if (row == kScopes.end()) return std::nullopt;
    return row->scope;
}

std::optional<DifficultyBoards> difficultyBoardsNamed(std::string_view difficulty) {
    const auto row = std::find_if(kDifficultyBoards.begin(), kDifficultyBoards.end(),
                                  [&](const DifficultyBoards& d) { return d.difficulty == difficulty; });
    if (row == kDifficultyBoards.end()) return std::nullopt;
    return *row;
}

BoardId difficultyBoard(const DifficultyBoards& difficulty, Scope scope, UtcDay today) {
    switch (scope) {
    case Scope::All: return boardId(difficulty.code, 0, 0);
    case Scope::Week: return boardId(difficulty.code, 1, weekStartOf(today));
    case Scope::Day: return boardId(difficulty.code, 2, today);
    }
    return boardId(difficulty.code, 0, 0);
}

BoardId dailyBoard(std::int64_t daily) { return boardId(kDailyBoardCode, 0, daily); }

std::int64_t scoreBucket(std::int64_t score) {
    if (score < kExactBuckets) return std::max<std::int64_t>(score, 0);
    // Keeps the top seven bits, 64 to 127: 1000 is ten bits wide, so shift is 3 and the bucket 3 *
    // 64 + 125 = 317. Score 128 gives 64 + 64 = 128, so no gap follows the exact buckets.
    const int shift = static_cast<int>(std::bit_width(static_cast<std::uint64_t>(score))) - kMantissaBits;
    return shift * kBucketsPerOctave + (score >> shift);
}

std::int64_t bucketFloor(std::int64_t bucket) {
    if (bucket < kExactBuckets) return bucket;
    // The kept bits add one whole octave, hence the minus 1: 317 / 64 - 1 = 3, and (317 - 192) <<
    // 3 = 1000.
    const std::int64_t shift = bucket / kBucketsPerOctave - 1;
    return (bucket - shift * kBucketsPerOctave) << shift;
}

}  // namespace gemwood::server
