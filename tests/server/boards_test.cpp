// The boards' ranks over both databases, against a plain sort of every player's best: pages
// by cursor, neighbourhoods, ties to the run verified first, ranks far down a board and
// across the score buckets, and the counts after new bests and deletions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>

#include "server/boards.hpp"
#include "server/calendar.hpp"
#include "server/schema.hpp"
#include "server/scores_support.hpp"
#include "server/store.hpp"

namespace gemwood::testing {
namespace {

using server::BoardId;
using server::BoardPage;
using server::Scope;

// What a board must show: each player's best, the earlier run first of equal scores.
class BoardModel {
public:
    // `run` is the number the test gives a run as it hands it to the store. Imported runs carry
    // random times, so ties here follow this number and not the time.
    struct Row {
        std::int64_t score;
        std::int64_t run;
        std::int64_t player;  // the store's id
    };
    void add(std::int64_t player, std::int64_t score, std::int64_t run) {
        const auto it = best_.find(player);
        // Only a strictly higher score replaces a best, so of equal scores the run added first
        // stays: 128 by run 4 and again by run 9 keeps run 4. Runs must therefore be added in
        // rising order of their numbers.
        if (it == best_.end() || score > it->second.score) best_[player] = Row{score, run, player};
    }
    void remove(std::int64_t player) { best_.erase(player); }
    std::vector<Row> ordered() const {
        std::vector<Row> rows;
        for (const auto& [player, row] : best_) rows.push_back(row);
        // Run numbers are unique, so no two rows compare equal and the order is the same each
        // time, though std::sort is not stable.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.score != b.score ? a.score > b.score : a.run < b.run; });
        return rows;
    }

private:
    std::map<std::int64_t, Row> best_;
};

std::string nameOf(std::int64_t player) { return "Player " + std::to_string(player); }

// Scores that meet in ties, sit on both sides of bucket edges, or spread far apart.
std::int64_t drawScore(std::mt19937_64& random) {
    // Few values drawn often, so that many players share a score and the tie-break decides their
    // ranks.
    constexpr std::array<std::int64_t, 8> kTies{0, 1, 127, 128, 129, 1000, 65535, 65536};
    switch (random() % 3) {
    case 0: return kTies[random() % kTies.size()];
    case 1: {
        // The last score below a bucket's floor, the floor itself, or one above it: random() % 3
        // shifts edge - 1 by 0, 1 or 2.
        const std::int64_t edge = server::bucketFloor(100 + static_cast<std::int64_t>(random() % 2000));
        return std::max<std::int64_t>(0, edge - 1 + static_cast<std::int64_t>(random() % 3));
    }
    // The exponent is drawn evenly, so scores from 10 to 100 come about as often as those from
    // 10^9 to 10^10. An even draw of the score itself would leave the low buckets almost empty.
    default: return static_cast<std::int64_t>(std::pow(10.0, std::uniform_real_distribution<double>(0, 11.5)(random)));
    }
}

class BoardStore : public ::testing::TestWithParam<Backend> {
protected:
    BoardStore() : database(GetParam()), db(database.address(), 4), store(db) { server::migrate(db); }

    // Every page of `board` from the top, `limit` at a time, against the model.
    void expectPagesMatch(BoardId board, const BoardModel& model, std::int64_t limit) {
        // A failed ASSERT returns from this helper alone; the calling test goes on with its next
        // check.
        const std::vector<BoardModel::Row> want = model.ordered();
        std::vector<server::BoardEntry> got;
        std::optional<std::string> cursor;
        for (;;) {
            const auto page = store.top(board, limit, cursor);
            ASSERT_TRUE(page);
            // The total counts the whole board, not the page, so each page must repeat it.
            EXPECT_EQ(page->total, static_cast<std::int64_t>(want.size()));
            got.insert(got.end(), page->entries.begin(), page->entries.end());
            if (!page->next) break;
            cursor = page->next;
        }
        // A player lost or repeated where two pages meet shows here first, and the equal sizes
        // keep got[i] in range below.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(got[i].rank, static_cast<std::int64_t>(i + 1));
            ASSERT_EQ(got[i].score, want[i].score) << "rank " << i + 1;
            // Players with equal scores can change places without the score check noticing; only
            // the name shows it.
            ASSERT_EQ(got[i].name, nameOf(want[i].player)) << "rank " << i + 1 << " of score " << want[i].score;
        }
    }

    // The neighbourhoods of `players` against the model.
    void expectNeighbourhoodsMatch(BoardId board, const BoardModel& model, const std::vector<std::int64_t>& players) {
        const std::vector<BoardModel::Row> want = model.ordered();
        for (const std::int64_t player : players) {
            const auto at = std::find_if(want.begin(), want.end(), [&](const BoardModel::Row& r) { return r.player == player; });
            const BoardPage page = store.around(board, player, 5);
            EXPECT_EQ(page.total, static_cast<std::int64_t>(want.size()));
            // A player without a run on the board gets no entries, yet the total above still
            // counts the others.
            if (at == want.end()) {
                EXPECT_TRUE(page.entries.empty()) << nameOf(player);
                continue;
            }
            const std::size_t rank = static_cast<std::size_t>(at - want.begin());
            // Up to eleven rows, five on each side, cut at the board's ends. A zero-based rank of
            // 2 gives rows 0 to 7, eight in all. The test for rank >= 5 keeps the unsigned
            // subtraction from wrapping.
            const std::size_t from = rank >= 5 ? rank - 5 : 0, to = std::min(want.size(), rank + 6);
            ASSERT_EQ(page.entries.size(), to - from) << nameOf(player);
            for (std::size_t i = from; i < to; ++i) {
                const server::BoardEntry& e = page.entries[i - from];
                EXPECT_EQ(e.rank, static_cast<std::int64_t>(i + 1));
                EXPECT_EQ(e.name, nameOf(want[i].player));
                EXPECT_EQ(e.me, i == rank);
            }
        }
    }

    // The order of these three matters: each is built from the one before, and destruction runs
    // backwards, so the store and its connections go before the database is dropped.
    TestDatabase database;
    server::Database db;
    server::ScoreStore store;
};

TEST_P(BoardStore, RanksAgreeWithASortThroughImportsNewBestsAndDeletions) {
    constexpr std::int64_t kPlayers = 2500, kRuns = 6000;
    std::mt19937_64 random(20261231);
    // Read once, so that the boards, the model and the new runs agree on today even when midnight
    // passes during the test.
    const server::UnixMs now = server::nowMs();
    const server::UtcDay today = server::dayOf(now);
    const server::DifficultyBoards medium = *server::difficultyBoardsNamed("medium");
    const BoardId all = server::difficultyBoard(medium, Scope::All, today);
    const BoardId week = server::difficultyBoard(medium, Scope::Week, today);
    const BoardId day = server::difficultyBoard(medium, Scope::Day, today);

    std::vector<server::ImportedPlayer> players;
    for (std::int64_t p = 1; p <= kPlayers; ++p) players.push_back({std::string(64, 'a') + std::to_string(p), nameOf(p)});
    std::vector<server::ImportedRun> runs;
    BoardModel allModel, weekModel, dayModel;
    for (std::int64_t r = 1; r <= kRuns; ++r) {
        server::ImportedRun run;
        // An index into `players`, from 0 to 2499. The model uses the store's id, which is one
        // more, and so relies on a new database numbering the imported players from 1 in their
        // order.
        run.player = static_cast<std::size_t>(random() % kPlayers);
        run.fingerprint = "run " + std::to_string(r);
        // Each fifth run, 1200 of the 6000, goes to another difficulty and is left out of the
        // models, so a store that mixed the boards would fail.
        run.difficulty = r % 5 == 0 ? *server::difficultyBoardsNamed("hard") : medium;
        run.result.score = drawScore(random);
        run.verified = now - static_cast<server::UnixMs>(random() % (20 * server::kMsPerDay));  // over the last twenty days
        runs.push_back(run);
        if (run.difficulty.code != medium.code) continue;
        const std::int64_t player = static_cast<std::int64_t>(run.player) + 1;
        allModel.add(player, run.result.score, r);
        if (server::weekStartOf(server::dayOf(run.verified)) == server::weekStartOf(today)) weekModel.add(player, run.result.score, r);
        if (server::dayOf(run.verified) == today) dayModel.add(player, run.result.score, r);
    }
    store.import(players, runs);

    // Different page sizes put the seams between pages at different places among the ties.
    expectPagesMatch(all, allModel, 97);
    expectPagesMatch(week, weekModel, 100);
    expectPagesMatch(day, dayModel, 7);
    // The first and last ids and forty drawn ones, 42 in all. An id may come twice, and may have
    // no medium run.
    std::vector<std::int64_t> sample{1, kPlayers};
    for (int i = 0; i < 40; ++i) sample.push_back(1 + static_cast<std::int64_t>(random() % kPlayers));
    expectNeighbourhoodsMatch(all, allModel, sample);

    // New runs, better and worse, each answered with the player's place on each board.
    std::int64_t nextRun = kRuns;
    for (int i = 0; i < 40; ++i) {
        const std::int64_t player = sample[static_cast<std::size_t>(i) % sample.size()];
        server::VerifiedRun run;
        run.player = player;
        run.fingerprint = "new run " + std::to_string(i);
        run.difficulty = medium;
        run.result.score = drawScore(random);
        const server::Recorded recorded = store.recordVerified(run, now);
        ASSERT_EQ(recorded.outcome, server::RecordOutcome::Ranked);
        // The first new run is 6001, so on an equal score it ranks behind the imported runs.
        ++nextRun;
        // A run verified now belongs to today and to this week, so it counts on all three boards.
        for (BoardModel* model : {&allModel, &weekModel, &dayModel}) model->add(player, run.result.score, nextRun);
        const std::vector<BoardModel::Row> want = allModel.ordered();
        const auto at = std::find_if(want.begin(), want.end(), [&](const BoardModel::Row& r) { return r.player == player; });
        ASSERT_EQ(recorded.standings.front().first, Scope::All);
        // The rank is that of the player's best, so a worse new run must still answer with the
        // place of the old one.
        EXPECT_EQ(recorded.standings.front().second.rank, at - want.begin() + 1) << "score " << run.result.score;
        EXPECT_EQ(recorded.standings.front().second.total, static_cast<std::int64_t>(want.size()));
        // True only when the model took the new run; equalling the old best gives false.
        EXPECT_EQ(recorded.best, at->run == nextRun);
    }
    // Player 1 heads the sample and so sent "new run 0" above. The result is left empty here, so
    // the fingerprint is what gives the run away.
    EXPECT_EQ(store.recordVerified(server::VerifiedRun{1, "new run 0", medium, {}, {}, 0, 0, {}}, now).outcome,
              server::RecordOutcome::Duplicate)
        << "a fingerprint kept before";

    // An id that is twice in the sample can be deleted twice; the model's erase ignores the second
    // time.
    for (int i = 0; i < 30; ++i) {
        const std::int64_t player = sample[static_cast<std::size_t>(i)];
        store.deletePlayer(player);
        for (BoardModel* model : {&allModel, &weekModel, &dayModel}) model->remove(player);
    }
    expectPagesMatch(all, allModel, 100);
    expectPagesMatch(week, weekModel, 33);
    expectPagesMatch(day, dayModel, 100);
    // The sample still holds the deleted players, so this also checks the empty neighbourhood.
    expectNeighbourhoodsMatch(day, dayModel, sample);
}

// One suite for each database, so that a test filter can pick either by its prefix.
INSTANTIATE_TEST_SUITE_P(Sqlite, BoardStore, ::testing::Values(Backend::Sqlite));
INSTANTIATE_TEST_SUITE_P(Postgres, BoardStore, ::testing::Values(Backend::Postgres));

TEST(BoardBuckets, EveryScoreLiesInItsBucketAndBucketsRiseWithTheScore) {
    std::int64_t last = -1;
    std::mt19937_64 random(7);
    std::vector<std::int64_t> scores{0, 1, 126, 127, 128, 129, 255, 256, 1'000'000'000'000};
    // The bound doubles from 1 to 2^40 as i % 41 rises, so small scores are tried as often as
    // large ones.
    for (int i = 0; i < 20000; ++i) scores.push_back(static_cast<std::int64_t>(random() % (std::int64_t{1} << (i % 41))));
    std::sort(scores.begin(), scores.end());
    for (const std::int64_t s : scores) {
        const std::int64_t b = server::scoreBucket(s);
        ASSERT_LE(server::bucketFloor(b), s);
        ASSERT_LT(s, server::bucketFloor(b + 1));
        // The scores are sorted, so the bucket may stay or rise but never fall; starting from -1
        // also rules out a negative first bucket.
        ASSERT_GE(b, last);
        last = b;
    }
    EXPECT_LT(server::scoreBucket(1'000'000'000'000), 3000) << "a rank sums at most a few thousand buckets";
}

TEST(Calendar, WeeksBeginOnMondayAndTheFirstDailyIsTheFirstOfDecember) {
    using namespace std::chrono;
    // Days since 1 January 1970, which is day 0.
    const auto dayNumber = [](year_month_day d) { return static_cast<server::UtcDay>(sys_days{d}.time_since_epoch().count()); };
    struct Case {
        year_month_day date;
        year_month_day monday;
    };
    // The last case is day 0, whose Monday is day -3: the week's start must round down, also below
    // zero.
    const Case cases[] = {
        {2026y / December / 28, 2026y / December / 28},  // a Monday
        {2027y / January / 3, 2026y / December / 28},    // the Sunday after it
        {2027y / January / 4, 2027y / January / 4},
        {1970y / January / 1, 1969y / December / 29},    // a Thursday, before the epoch's first Monday
    };
    for (const Case& c : cases) EXPECT_EQ(server::weekStartOf(dayNumber(c.date)), dayNumber(c.monday)) << server::dateText(dayNumber(c.date));
    // Daily numbers count from 1, so number 31 lies thirty days after the first.
    EXPECT_EQ(server::dailyNumberOf(dayNumber(2026y / December / 1)), 1);
    EXPECT_EQ(server::dayOfDaily(31), dayNumber(2026y / December / 31));
    EXPECT_EQ(server::dateText(dayNumber(2026y / December / 31)), "2026-12-31");
    // Plain integer division would round -1 towards zero and give day 0.
    EXPECT_EQ(server::dayOf(-1), -1) << "a millisecond before the epoch is the day before it";
}

}  // namespace
}  // namespace gemwood::testing
