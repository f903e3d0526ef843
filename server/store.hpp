#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/run_record.hpp"
#include "server/boards.hpp"
#include "server/calendar.hpp"
#include "server/database.hpp"

namespace gemwood::server {

// Everything the service keeps, over one database: players, runs, the boards' rows and
// counts, daily attempts and request counts. It holds nothing of its own between calls, so
// any number of servers may share one database.

struct Player {
    std::int64_t id = 0;
    std::string name;      // empty once deleted
    bool deleted = false;  // its key stays refused
};

// A place on a board, and how many players the board holds.
struct Standing {
    std::int64_t rank = 0;
    std::int64_t total = 0;
};

struct BoardEntry {
    std::int64_t rank = 0;
    std::string name;
    std::int64_t score = 0, gems = 0, combo = 0, ms = 0;
    bool me = false;
};

// A page of a board from its top, or a player's neighbourhood.
struct BoardPage {
    std::vector<BoardEntry> entries;
    std::optional<std::string> next;  // the cursor of the page after this one, if any
    std::int64_t total = 0;
};

// A run the server replayed to what its record claims, to be kept and ranked.
struct VerifiedRun {
    std::int64_t player = 0;
    std::string fingerprint;  // the same for the same run, whoever sends it
    DifficultyBoards difficulty;
    std::optional<std::int64_t> daily;
    std::optional<std::string> attempt;  // the record's ranked attempt, if it names one
    std::uint32_t seed = 0;
    std::int64_t ticks = 0;
    game::RunResult result;
};

enum class RecordOutcome {
    Ranked,     // on its boards
    Practice,   // a daily run that is not the player's ranked attempt: kept, never ranked
    Duplicate,  // the same run was kept before, from this player or another
    Gone,       // the player was deleted meanwhile
};

struct Recorded {
    RecordOutcome outcome = RecordOutcome::Ranked;
    bool best = false;  // the run is the player's best on its main board
    // On each of the run's boards (all, week, day; a daily run's on its day's board alone,
    // as "day"), the player's standing with their best.
    std::vector<std::pair<Scope, Standing>> standings;
};

struct RejectedRun {
    std::int64_t id = 0;
    std::int64_t player = 0;
    std::string reason;
    std::string record;  // as the player sent it
    UnixMs received = 0;
};

// A player and runs for import(): already verified elsewhere.
struct ImportedPlayer {
    std::string keyHash;
    std::string name;
};
struct ImportedRun {
    std::size_t player = 0;  // index into the players given with it
    std::string fingerprint;
    DifficultyBoards difficulty;
    std::uint32_t seed = 0;
    std::int64_t ticks = 0;
    game::RunResult result;
    UnixMs verified = 0;  // in the order of the runs given
};

class ScoreStore {
public:
    explicit ScoreStore(Database& db) : db_(db) {}

    // Whether the database answers.
    bool reachable();

    // --- Players ---
    // The player whose key hashes to `keyHash`, deleted or not.
    std::optional<Player> findPlayer(const std::string& keyHash);
    // That player, registered now under a generated name if the key is new.
    Player findOrRegister(const std::string& keyHash, UnixMs now);
    // False when another player's name folds to the same key (see nameKey).
    bool rename(std::int64_t player, const std::string& name);
    // Removes the player's name, runs, rejected runs, attempts and board rows; the key
    // stays, refused.
    void deletePlayer(std::int64_t player);
    // How many runs the player has kept.
    std::int64_t runCount(std::int64_t player);

    // --- Request counts ---
    // Counts one request for each of `who` in the minute of `now`; for one over `limit`
    // in its minute, the seconds until that minute ends, else nothing.
    std::optional<std::int64_t> countRequest(std::span<const std::string> who, UnixMs now, std::int64_t limit);
    // Drops the counts of minutes before `now`'s.
    void forgetOldRequestCounts(UnixMs now);

    // --- The daily run ---
    // Starts the player's attempt at daily `daily` with the id `attempt`, if they have none
    // for that day; the attempt's id when this is it, nothing when they had one already.
    std::optional<std::string> startDailyAttempt(std::int64_t player, std::int64_t daily, const std::string& attempt, UnixMs now);

    // --- Runs ---
    // Whether a run of that fingerprint was kept already.
    bool knownRun(const std::string& fingerprint);
    // Keeps a verified run and ranks it on its boards by `now`'s day and week, in one
    // transaction; a daily run counts as the ranked attempt only if it is the first run of
    // the attempt its record names. A run kept before is a Duplicate, or Practice again when
    // it would be practice.
    Recorded recordVerified(const VerifiedRun& run, UnixMs now);
    // Keeps a run that did not replay to its claim, for inspection; its id.
    std::int64_t keepRejected(std::int64_t player, const std::string& reason, const std::string& record, UnixMs now);
    std::optional<RejectedRun> rejected(std::int64_t id);
    // The latest rejected runs, newest first, without their records.
    std::vector<RejectedRun> latestRejected(std::int64_t limit);

    // --- Boards ---
    // Up to `limit` entries from the top, or from after `cursor` (a page's `next`); nothing
    // when the cursor is none this service made.
    std::optional<BoardPage> top(BoardId board, std::int64_t limit, const std::optional<std::string>& cursor);
    // The player's entry with up to `reach` entries above and below it; none if they have no
    // row on the board.
    BoardPage around(BoardId board, std::int64_t player, std::int64_t reach);

    // --- Bulk ---
    // Adds players and their verified runs with their boards' rows and counts, each run on
    // the boards of the day and week it was verified in: for boards moved from another store
    // and for the benchmark's population. The database must have no players yet.
    void import(std::span<const ImportedPlayer> players, std::span<const ImportedRun> runs);

private:
    Database& db_;
};

}  // namespace gemwood::server
