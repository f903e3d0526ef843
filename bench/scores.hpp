#pragma once
#include <cstddef>
#include <string>

namespace gemwood::bench {

// The scores service's figures (gemwood-bench --scores), each beside its goal, on SQLite
// and, with a PostgreSQL server (pg_virtualenv names one in PG* variables), on PostgreSQL:
// - verify_x_realtime: game time verified per second of processor time, the server's (and
//   the database server's) whole time from request to ranked, runs sent one at a time;
// - submits_per_s: verified submissions a second with every core verifying;
// - board_top_p99_ms, board_around_p99_ms: the 99th percentile of the top 100 and of a
//   player's neighbourhood, with `readers` readers at once over a board of `runs` stored runs
//   from `players` players, each reader asking again a random 0 to `readPauseMs` after its
//   answer (as people look at what they read); and, for reference, the same with readers
//   that ask again at once, which saturates the machine (board_saturated_*).
struct ScoresBenchOptions {
    std::string gameBinary;    // plays the sessions whose runs are sent
    std::string scoresBinary;  // gemwood-scores
    std::string runsFolder;    // where the sessions' runs are kept between benchmarks
    std::string postgres;      // a postgresql:// server address, or empty for none
    std::string jsonFile;
    std::size_t readers = 200;
    double readSeconds = 10;
    int readPauseMs = 100;
    std::size_t players = 100'000;
    std::size_t runs = 1'000'000;
    std::size_t submissions = 4000;
    bool verification = true, submitting = true, boards = true;  // which figures to measure
};

// Prints the figures and writes them to the JSON file; the exit status.
int scoresBenchmark(const ScoresBenchOptions& options);

}  // namespace gemwood::bench
