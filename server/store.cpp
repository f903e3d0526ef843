/*
 * Keeps players, runs and ranked boards in SQL, and finds a score's place without counting the
 * whole board. A board's rows live in bests, and board_counts holds how many of them fall in each
 * score bucket; recordVerified, deletePlayer and import change both in one write, so the two must
 * agree whenever a rank is read. Places are ordered by (score, tiebreak), where the tiebreak is
 * the run's id negated, so that of equal scores the earlier run stands higher. The same pair makes
 * the page cursor. recordVerified and deletePlayer take the player's row first, so that they do
 * not interleave for one player.
 */
#include "server/store.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

#include "server/crypto.hpp"
#include "server/names.hpp"

namespace gemwood::server {
namespace {

// Tries at a generated name of four digits before longer ones, which are rarely taken.
constexpr int kShortNameTries = 8;
// All tries together, the short ones included: 8 with four digits, then 16 with six. It also
// bounds the rounds lost to another request registering at the same time.
constexpr int kNameTries = 24;
constexpr UnixMs kMsPerMinute = 60'000;

// A board's entries are read as the row, the player's name and whose row it is.
constexpr std::string_view kMineSql = "SELECT b.score, b.tiebreak, b.gems, b.combo, b.ms, p.name, b.player"
                                      " FROM bests b JOIN players p ON p.id = b.player WHERE b.board = $1 AND b.player = $2";
// Below a place on the board, best first; above it, nearest first.
constexpr std::string_view kBelowSql = "SELECT b.score, b.tiebreak, b.gems, b.combo, b.ms, p.name, b.player"
                                       " FROM bests b JOIN players p ON p.id = b.player WHERE b.board = $1"
                                       " AND (b.score, b.tiebreak) < ($2, $3) ORDER BY b.score DESC, b.tiebreak DESC LIMIT $4";
// Ascending order makes LIMIT keep the rows closest to the place instead of the board's leaders;
// around() walks the result backwards to show them best first.
constexpr std::string_view kAboveSql = "SELECT b.score, b.tiebreak, b.gems, b.combo, b.ms, p.name, b.player"
                                       " FROM bests b JOIN players p ON p.id = b.player WHERE b.board = $1"
                                       " AND (b.score, b.tiebreak) > ($2, $3) ORDER BY b.score ASC, b.tiebreak ASC LIMIT $4";

// Reads by position, so the three SELECT lists above must keep the same column order. Column 1,
// the tiebreak, serves ordering and cursors and is not shown.
BoardEntry entryOf(const Row& row, std::int64_t rank, std::int64_t me) {
    return BoardEntry{rank, row.text(5), row.integer(0), row.integer(2), row.integer(3), row.integer(4), row.integer(6) == me};
}

// An aggregate without GROUP BY gives one row even for a board with no counts, so front() is valid
// and coalesce turns the NULL sum into 0. The cast is there because PostgreSQL widens a sum of
// bigint to numeric.
std::int64_t totalOf(Connection& c, BoardId board) {
    return c.query("SELECT CAST(coalesce(sum(n), 0) AS BIGINT) FROM board_counts WHERE board = $1", {board})
        .front()
        .integer(0);
}

// The place of a row at (score, tiebreak): the counts of the buckets above its own, plus the
// rows ahead of it inside its bucket.
Standing standingAt(Connection& c, BoardId board, std::int64_t score, std::int64_t tiebreak) {
    const std::int64_t bucket = scoreBucket(score);
    const Row counts = c.query("SELECT CAST(coalesce(sum(CASE WHEN bucket > $2 THEN n ELSE 0 END), 0) AS BIGINT), "
                               "CAST(coalesce(sum(n), 0) AS BIGINT) FROM board_counts WHERE board = $1",
                               {board, bucket})
                           .front();
    // The pair comparison goes by score first and by tiebreak among equals, and being strict it
    // leaves out the row itself. The upper bound at the next bucket's floor keeps out rows that
    // the bucket counts above have already covered.
    const std::int64_t inBucket =
        c.query("SELECT count(*) FROM bests WHERE board = $1 AND (score, tiebreak) > ($2, $3) AND score < $4",
                {board, score, tiebreak, bucketFloor(bucket + 1)})
            .front()
            .integer(0);
    // With 120 rows in higher buckets and 4 ahead inside its own, a row is at 1 + 120 + 4 = 125.
    return Standing{1 + counts.integer(0) + inBucket, counts.integer(1)};
}

// Changes of the boards' counts, applied in one order so that two writers never wait on
// each other's rows crosswise.
using CountChanges = std::map<std::pair<BoardId, std::int64_t>, std::int64_t>;

void applyCounts(Connection& c, const CountChanges& changes) {
    for (const auto& [key, change] : changes) {
        // A best that improves within one bucket takes 1 from and adds 1 to the same key, which
        // leaves 0 and needs no write.
        if (change == 0) continue;
        // The first change for a bucket creates its row with n as given; later ones are added to
        // it, negative ones too.
        c.query("INSERT INTO board_counts (board, bucket, n) VALUES ($1, $2, $3) "
                "ON CONFLICT (board, bucket) DO UPDATE SET n = board_counts.n + excluded.n",
                {key.first, key.second, change});
    }
}

// Takes the player's row for this transaction (PostgreSQL locks it; SQLite's writer holds
// the whole file already); false when the player is gone.
bool holdPlayer(Connection& c, std::int64_t player) {
    // SQLite has no FOR UPDATE clause, so each dialect needs its own text.
    const Rows p = c.query(c.dialect() == Dialect::Postgres ? "SELECT deleted FROM players WHERE id = $1 FOR UPDATE"
                                                            : "SELECT deleted FROM players WHERE id = $1",
                           {player});
    // A deleted player's row stays in the table, so finding a row is not enough and the flag must
    // be 0 as well.
    return !p.empty() && p.front().integer(0) == 0;
}

std::string_view endName(game::EndCause cause) {
    for (const game::EndCauseRow& row : game::kEndCauses)
        if (row.cause == cause) return row.stored;
    // A cause without a row in the table is stored under the first row's name.
    return game::kEndCauses[0].stored;
}

// Copying the bytes avoids an unaligned read, and their order does not matter in a random value.
std::uint64_t randomValue() {
    const std::string bytes = randomBytes(sizeof(std::uint64_t));
    std::uint64_t v = 0;
    std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

// A cursor is the last entry's score and run: "SCORE.RUN".
std::string cursorOf(std::int64_t score, std::int64_t tiebreak) { return std::to_string(score) + "." + std::to_string(-tiebreak); }

std::optional<std::pair<std::int64_t, std::int64_t>> parseCursor(std::string_view text) {
    const auto dot = text.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::int64_t score = 0, run = 0;
    const auto whole = [](std::string_view digits, std::int64_t& out) {
        // Eighteen digits always fit in 64 bits, so the conversion cannot overflow. The digit
        // check also refuses signs, which from_chars would accept as a minus, and a second dot.
        if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
        return std::from_chars(digits.data(), digits.data() + digits.size(), out).ec == std::errc();
    };
    if (!whole(text.substr(0, dot), score) || !whole(text.substr(dot + 1), run)) return std::nullopt;
    // Undoes the negation in cursorOf: "5200.37" gives score 5200 and tiebreak -37.
    return std::pair{score, -run};
}

}  // namespace

bool ScoreStore::reachable() {
    try {
        auto lease = db_.lease();
        lease->query("SELECT 1");
        return true;
    } catch (const DatabaseError&) {
        // Failing to get a lease counts as unreachable too, since it is taken inside the try;
        // exceptions of other types pass through.
        return false;
    }
}

std::optional<Player> ScoreStore::findPlayer(const std::string& keyHash) {
    auto lease = db_.lease();
    const Rows rows = lease->query("SELECT id, name, deleted FROM players WHERE key_hash = $1", {keyHash});
    if (rows.empty()) return std::nullopt;
    const Row& r = rows.front();
    // deletePlayer sets the name to NULL, which is read here as an empty string.
    return Player{r.integer(0), r.isNull(1) ? std::string() : r.text(1), r.integer(2) != 0};
}

Player ScoreStore::findOrRegister(const std::string& keyHash, UnixMs now) {
    for (int tries = 0; tries < kNameTries; ++tries) {
        // Lookup and insert are separate steps, so each round looks first: if another request
        // registers the same key in between, this insert yields nothing and the next round returns
        // that player.
        if (auto found = findPlayer(keyHash)) return *found;
        const std::string name = generatedName(randomValue(), tries < kShortNameTries ? 4 : 6);
        // Nothing is inserted when the key came meanwhile or the name is taken: look again.
        const Rows made = db_.write([&](Connection& c) {
            // RETURNING yields a row just for a real insert, so an empty result stands for a
            // conflict on the key or on the name alike.
            return c.query("INSERT INTO players (key_hash, name, name_key, created_ms) VALUES ($1, $2, $3, $4) "
                           "ON CONFLICT DO NOTHING RETURNING id",
                           {keyHash, name, nameKey(name), now});
        });
        if (!made.empty()) return Player{made.front().integer(0), name, false};
    }
    throw DatabaseError(Failure::Other, "no free name for a new player");
}

bool ScoreStore::rename(std::int64_t player, const std::string& name) {
    try {
        return db_.write([&](Connection& c) {
            // The deleted = 0 condition keeps a deleted player from getting a name again. An
            // update that matches no row still returns true, because just a unique violation is
            // reported as false.
            c.query("UPDATE players SET name = $2, name_key = $3 WHERE id = $1 AND deleted = 0", {player, name, nameKey(name)});
            return true;
        });
    } catch (const DatabaseError& e) {
        if (e.failure() == Failure::Unique) return false;
        throw;
    }
}

void ScoreStore::deletePlayer(std::int64_t player) {
    db_.write([&](Connection& c) {
        if (!holdPlayer(c, player)) return false;
        CountChanges changes;
        // The scores must be read before the rows go, as they tell which bucket of each board
        // loses one.
        for (const Row& row : c.query("SELECT board, score FROM bests WHERE player = $1", {player}))
            --changes[{row.integer(0), scoreBucket(row.integer(1))}];
        c.query("DELETE FROM bests WHERE player = $1", {player});
        applyCounts(c, changes);
        c.query("DELETE FROM daily_attempts WHERE player = $1", {player});
        c.query("DELETE FROM runs WHERE player = $1", {player});
        c.query("DELETE FROM rejected_runs WHERE player = $1", {player});
        // The row keeps its key_hash, so findPlayer goes on finding the key as deleted and
        // findOrRegister makes no new player for it. Setting name_key to NULL frees the name for
        // others, since a unique column admits many NULLs.
        c.query("UPDATE players SET deleted = 1, name = NULL, name_key = NULL WHERE id = $1", {player});
        return true;
    });
}

std::int64_t ScoreStore::runCount(std::int64_t player) {
    auto lease = db_.lease();
    return lease->query("SELECT count(*) FROM runs WHERE player = $1", {player}).front().integer(0);
}

std::optional<std::int64_t> ScoreStore::countRequest(std::span<const std::string> who, UnixMs now, std::int64_t limit) {
    // Without names the VALUES list would be empty, which is not valid SQL.
    if (who.empty()) return std::nullopt;
    const std::int64_t minute = now / kMsPerMinute;
    std::string sql = "INSERT INTO request_counts (who, minute, n) VALUES ";
    // The minute is $1 and shared by all rows; the names follow from $2. Two names give "($2, $1,
    // 1), ($3, $1, 1)". The names must differ, because PostgreSQL refuses to update one row twice
    // in a single statement.
    std::vector<Value> params{Value{minute}};
    for (std::size_t i = 0; i < who.size(); ++i) {
        sql += (i ? ", ($" : "($") + std::to_string(i + 2) + ", $1, 1)";
        params.emplace_back(who[i]);
    }
    // Each name has one row that is reused: within the same minute it grows by 1, and in another
    // minute it starts again at 1.
    sql += " ON CONFLICT (who) DO UPDATE SET n = CASE WHEN request_counts.minute = excluded.minute "
           "THEN request_counts.n + 1 ELSE 1 END, minute = excluded.minute RETURNING n";
    const Rows counts = db_.writePassing([&](Connection& c) { return c.query(sql, params); });
    // The count includes this request, so exactly `limit` requests pass in a minute. Requests
    // beyond it are counted too.
    const bool over = std::any_of(counts.begin(), counts.end(), [&](const Row& r) { return r.integer(0) > limit; });
    if (!over) return std::nullopt;
    // Rounds up to whole seconds, so the answer lies between 1 and 60: at 45,500 ms into the
    // minute, (60,000 - 45,500 + 999) / 1000 = 15.
    return (kMsPerMinute - now % kMsPerMinute + 999) / 1000;
}

void ScoreStore::forgetOldRequestCounts(UnixMs now) {
    db_.writePassing([&](Connection& c) {
        // Dropping these rows changes no later answer, as a request in a new minute would restart
        // their count at 1 anyway.
        c.query("DELETE FROM request_counts WHERE minute < $1", {now / kMsPerMinute});
        return true;
    });
}

std::optional<std::string> ScoreStore::startDailyAttempt(std::int64_t player, std::int64_t daily, const std::string& attempt,
                                                         UnixMs now) {
    // The insert itself decides, with no lookup before it, so that of two starts at once just one
    // gets its id back.
    const Rows made = db_.write([&](Connection& c) {
        return c.query("INSERT INTO daily_attempts (player, day, attempt, started_ms) VALUES ($1, $2, $3, $4) "
                       "ON CONFLICT DO NOTHING RETURNING attempt",
                       {player, daily, attempt, now});
    });
    if (made.empty()) return std::nullopt;
    return made.front().text(0);
}

// A look without any hold on the run: it may still be kept between this answer and recordVerified,
// whose insert settles the matter.
bool ScoreStore::knownRun(const std::string& fingerprint) {
    auto lease = db_.lease();
    return !lease->query("SELECT 1 FROM runs WHERE fingerprint = $1", {fingerprint}).empty();
}

Recorded ScoreStore::recordVerified(const VerifiedRun& run, UnixMs now) {
    return db_.write([&](Connection& c) {
        Recorded out;
        // Taken before anything is read, so that two runs of one player cannot both compare
        // themselves with the same old best and count twice.
        if (!holdPlayer(c, run.player)) {
            out.outcome = RecordOutcome::Gone;
            return out;
        }
        // A daily run starts as practice and ranks only if it names the player's attempt for that
        // day while the attempt has no run yet.
        bool ranked = !run.daily;
        if (run.daily && run.attempt) {
            const Rows open = c.query("SELECT attempt FROM daily_attempts WHERE player = $1 AND day = $2 AND run IS NULL",
                                      {run.player, *run.daily});
            ranked = !open.empty() && open.front().text(0) == *run.attempt;
        }
        const game::RunResult& r = run.result;
        // Practice runs are stored too, with ranked 0, and take up their fingerprint: the same run
        // sent later as a ranked one is then a duplicate.
        const Rows inserted = c.query(
            "INSERT INTO runs (player, fingerprint, difficulty, daily, ranked, seed, ticks, score, gems, combo, ms, ended, "
            "verified_ms) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13) "
            "ON CONFLICT (fingerprint) DO NOTHING RETURNING id",
            {run.player, run.fingerprint, std::string(run.difficulty.difficulty), run.daily ? Value{*run.daily} : Value{nullptr},
             std::int64_t{ranked}, std::int64_t{run.seed}, run.ticks, r.score, std::int64_t{r.gems}, std::int64_t{r.bestCombo},
             r.playedMs, std::string(endName(r.endedBy)), now});
        if (inserted.empty()) {
            // A practice run counts nowhere, so the same one again (an idle run of the day's
            // seed, say) is practice again; a run that would rank may rank once.
            out.outcome = ranked ? RecordOutcome::Duplicate : RecordOutcome::Practice;
            return out;
        }
        const std::int64_t runId = inserted.front().integer(0);
        if (!ranked) {
            out.outcome = RecordOutcome::Practice;
            return out;
        }
        // Using up the attempt needs the new run's id, so it follows the insert. From here on the
        // attempt is no longer open, and a further run naming it is practice.
        if (run.daily)
            c.query("UPDATE daily_attempts SET run = $3 WHERE player = $1 AND day = $2", {run.player, *run.daily, runId});

        std::vector<std::pair<Scope, BoardId>> boards;
        // A daily run's board follows the daily it was played for, while other runs go by the day
        // of `now`.
        if (run.daily) boards.emplace_back(Scope::Day, dailyBoard(*run.daily));
        else
            for (const ScopeRow& s : kScopes) boards.emplace_back(s.scope, difficultyBoard(run.difficulty, s.scope, dayOf(now)));
        // Ids grow, so an earlier run has the larger tiebreak: run 40 has -40 and stands above run
        // 41 with -41 at the same score.
        const std::int64_t tiebreak = -runId;
        CountChanges changes;
        for (const auto& [scope, board] : boards) {
            const Rows had = c.query("SELECT score FROM bests WHERE board = $1 AND player = $2", {board, run.player});
            // Strictly greater, so that an equal score leaves the earlier run and its higher
            // place.
            const bool better = had.empty() || r.score > had.front().integer(0);
            if (had.empty()) {
                c.query("INSERT INTO bests (board, player, score, tiebreak, gems, combo, ms) VALUES ($1, $2, $3, $4, $5, $6, $7)",
                        {board, run.player, r.score, tiebreak, std::int64_t{r.gems}, std::int64_t{r.bestCombo}, r.playedMs});
            } else if (better) {
                // The old score's bucket loses the player here and the new one gains them below; a
                // first entry has nothing to take away.
                --changes[{board, scoreBucket(had.front().integer(0))}];
                c.query("UPDATE bests SET score = $3, tiebreak = $4, gems = $5, combo = $6, ms = $7 WHERE board = $1 AND player = $2",
                        {board, run.player, r.score, tiebreak, std::int64_t{r.gems}, std::int64_t{r.bestCombo}, r.playedMs});
            }
            if (better) ++changes[{board, scoreBucket(r.score)}];
            // The first board in the list is the main one, so the order of kScopes decides what
            // `best` refers to.
            if (board == boards.front().second) out.best = better;
        }
        // Must come after all boards are gathered, to write in key order, and before the
        // standings, which standingAt reads from these counts.
        applyCounts(c, changes);
        for (const auto& [scope, board] : boards) {
            // Read back because the row may still hold an older, better run; the standing belongs
            // to that one.
            const Row mine = c.query("SELECT score, tiebreak FROM bests WHERE board = $1 AND player = $2", {board, run.player}).front();
            out.standings.emplace_back(scope, standingAt(c, board, mine.integer(0), mine.integer(1)));
        }
        return out;
    });
}

std::int64_t ScoreStore::keepRejected(std::int64_t player, const std::string& reason, const std::string& record, UnixMs now) {
    return db_.write([&](Connection& c) {
        return c.query("INSERT INTO rejected_runs (player, reason, record, received_ms) VALUES ($1, $2, $3, $4) RETURNING id",
                       {player, reason, record, now})
            .front()
            .integer(0);
    });
}

std::optional<RejectedRun> ScoreStore::rejected(std::int64_t id) {
    auto lease = db_.lease();
    const Rows rows = lease->query("SELECT id, player, reason, record, received_ms FROM rejected_runs WHERE id = $1", {id});
    if (rows.empty()) return std::nullopt;
    const Row& r = rows.front();
    return RejectedRun{r.integer(0), r.integer(1), r.text(2), r.text(3), r.integer(4)};
}

std::vector<RejectedRun> ScoreStore::latestRejected(std::int64_t limit) {
    auto lease = db_.lease();
    std::vector<RejectedRun> out;
    // The record is not selected, so column 3 is the time received here, unlike in rejected(),
    // where it is the record.
    for (const Row& r :
         lease->query("SELECT id, player, reason, received_ms FROM rejected_runs ORDER BY id DESC LIMIT $1", {limit}))
        out.push_back(RejectedRun{r.integer(0), r.integer(1), r.text(2), {}, r.integer(3)});
    return out;
}

std::optional<BoardPage> ScoreStore::top(BoardId board, std::int64_t limit, const std::optional<std::string>& cursor) {
    // The largest possible pair lies above any real entry, so the query for rows below it starts
    // at the top.
    std::pair<std::int64_t, std::int64_t> from{INT64_MAX, INT64_MAX};
    if (cursor) {
        const auto parsed = parseCursor(*cursor);
        if (!parsed) return std::nullopt;
        from = *parsed;
    }
    return db_.read([&](Connection& c) {
        BoardPage page;
        // One row more than is shown tells whether another page follows: with a limit of 20, a
        // 21st row means yes.
        const Rows rows = c.query(kBelowSql, {board, from.first, from.second, limit + 1});
        std::int64_t rank = 1;
        // The rank is worked out anew from the first row and not carried in the cursor, so it is
        // right even when the board has changed since the last page. On the first page it is
        // simply 1.
        if (cursor && !rows.empty()) {
            const Standing first = standingAt(c, board, rows.front().integer(0), rows.front().integer(1));
            rank = first.rank;
            page.total = first.total;
        } else {
            page.total = totalOf(c, board);
        }
        const std::size_t shown = std::min(rows.size(), static_cast<std::size_t>(limit));
        for (std::size_t i = 0; i < shown; ++i) page.entries.push_back(entryOf(rows[i], rank++, 0));
        // The cursor is the last row shown, not the extra one: the query takes rows strictly below
        // it, so the extra row opens the next page. `limit` must be at least 1 for that row to
        // exist.
        if (rows.size() > shown) page.next = cursorOf(rows[shown - 1].integer(0), rows[shown - 1].integer(1));
        return page;
    });
}

BoardPage ScoreStore::around(BoardId board, std::int64_t player, std::int64_t reach) {
    return db_.read([&](Connection& c) {
        BoardPage page;
        const Rows mine = c.query(kMineSql, {board, player});
        if (mine.empty()) {
            page.total = totalOf(c, board);
            return page;
        }
        const std::int64_t score = mine.front().integer(0), tiebreak = mine.front().integer(1);
        const Standing standing = standingAt(c, board, score, tiebreak);
        page.total = standing.total;
        const Rows above = c.query(kAboveSql, {board, score, tiebreak, reach});
        // The nearest row comes first, so going backwards gives best first. At rank 10 with three
        // rows above, above[2], above[1] and above[0] get ranks 7, 8 and 9.
        for (std::size_t i = above.size(); i-- > 0;)
            page.entries.push_back(entryOf(above[i], standing.rank - static_cast<std::int64_t>(i) - 1, player));
        page.entries.push_back(entryOf(mine.front(), standing.rank, player));
        const Rows below = c.query(kBelowSql, {board, score, tiebreak, reach});
        // These rows are already best first: at rank 10 they get 11, 12 and so on.
        for (std::size_t i = 0; i < below.size(); ++i)
            page.entries.push_back(entryOf(below[i], standing.rank + static_cast<std::int64_t>(i) + 1, player));
        return page;
    });
}

// Works out all rows in memory and then inserts them in bulk in one write, following the same
// ranking rules as recordVerified.
void ScoreStore::import(std::span<const ImportedPlayer> players, std::span<const ImportedRun> runs) {
    struct Best {
        std::int64_t score, tiebreak, gems, combo, ms;
    };
    std::map<std::pair<BoardId, std::int64_t>, Best> bests;
    CountChanges counts;
    std::vector<std::vector<Value>> runRows, playerRows, bestRows, countRows;
    playerRows.reserve(players.size());
    // Ids are positions plus one, so a run's zero-based player index finds its player by adding
    // one.
    for (std::size_t i = 0; i < players.size(); ++i)
        playerRows.push_back({std::int64_t(i + 1), players[i].keyHash, players[i].name, nameKey(players[i].name), std::int64_t{0}});
    runRows.reserve(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ImportedRun& run = runs[i];
        // Runs must come in the order they were verified, since the id also becomes the tiebreak.
        const std::int64_t id = static_cast<std::int64_t>(i + 1), player = static_cast<std::int64_t>(run.player + 1);
        const game::RunResult& r = run.result;
        // Imported runs have no daily and are marked ranked, so they go on the difficulty's boards
        // alone.
        runRows.push_back({id, player, run.fingerprint, std::string(run.difficulty.difficulty), nullptr, std::int64_t{1},
                           std::int64_t{run.seed}, run.ticks, r.score, std::int64_t{r.gems}, std::int64_t{r.bestCombo}, r.playedMs,
                           std::string(endName(r.endedBy)), run.verified});
        for (const ScopeRow& s : kScopes) {
            const BoardId board = difficultyBoard(run.difficulty, s.scope, dayOf(run.verified));
            // The first run on a board takes the place and just a higher score replaces it. Scores
            // 900, 1200 and 1200 from runs 1, 2 and 3 leave run 2 with tiebreak -2.
            auto [at, fresh] = bests.try_emplace({board, player}, Best{r.score, -id, r.gems, r.bestCombo, r.playedMs});
            if (!fresh && r.score > at->second.score) at->second = Best{r.score, -id, r.gems, r.bestCombo, r.playedMs};
        }
    }
    for (const auto& [key, b] : bests) {
        bestRows.push_back({key.first, key.second, b.score, b.tiebreak, b.gems, b.combo, b.ms});
        // Counted from the finished bests, so a player adds one to a board however many runs they
        // have there.
        ++counts[{key.first, scoreBucket(b.score)}];
    }
    for (const auto& [key, n] : counts) countRows.push_back({key.first, key.second, n});

    // The names in these lists must stay in the order in which the values were pushed above.
    constexpr std::array<std::string_view, 5> kPlayerColumns{"id", "key_hash", "name", "name_key", "created_ms"};
    constexpr std::array<std::string_view, 14> kRunColumns{"id",    "player", "fingerprint", "difficulty", "daily",
                                                           "ranked", "seed",   "ticks",       "score",      "gems",
                                                           "combo", "ms",     "ended",       "verified_ms"};
    constexpr std::array<std::string_view, 7> kBestColumns{"board", "player", "score", "tiebreak", "gems", "combo", "ms"};
    constexpr std::array<std::string_view, 3> kCountColumns{"board", "bucket", "n"};
    db_.write([&](Connection& c) {
        // Checked before any insert, because the ids start at 1 and would collide with those of
        // existing players.
        if (c.query("SELECT count(*) FROM players").front().integer(0) != 0)
            throw DatabaseError(Failure::Other, "an import needs a database without players");
        c.bulkInsert("players", kPlayerColumns, playerRows);
        c.bulkInsert("runs", kRunColumns, runRows);
        c.bulkInsert("bests", kBestColumns, bestRows);
        c.bulkInsert("board_counts", kCountColumns, countRows);
        // The ids given here are past what PostgreSQL's own counters have handed out.
        if (c.dialect() == Dialect::Postgres)
            c.script("SELECT setval(pg_get_serial_sequence('players', 'id'), (SELECT max(id) FROM players));"
                     "SELECT setval(pg_get_serial_sequence('runs', 'id'), (SELECT max(id) FROM runs));");
        return true;
    });
}

}  // namespace gemwood::server
