// gemwood-bench-scores: the scores service's figures (gemwood-bench --scores starts it).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/scores.hpp"

// Turns the command line into a ScoresBenchOptions and returns the benchmark's exit status as its
// own. Defaults are put in place before parsing, so an option left out keeps its default.
int main(int argc, char** argv) {
    CLI::App cli{"gemwood-bench --scores: the scores service's verification, submissions and boards"};
    gemwood::bench::ScoresBenchOptions options;
    options.gameBinary = GEMWOOD_GAME_BINARY;
    options.scoresBinary = GEMWOOD_SCORES_BINARY;
    options.runsFolder = GEMWOOD_BENCH_RUNS;
    // An unset and an empty PGHOST both leave PostgreSQL out. The address names no host, so the
    // client library takes it from the PG* variables; --postgres, parsed later, replaces it.
    if (const char* host = std::getenv("PGHOST"); host && *host) options.postgres = "postgresql:///postgres";
    cli.add_option("--json", options.jsonFile, "Also write the figures as one JSON object");
    cli.add_option("--postgres", options.postgres, "The PostgreSQL server (a postgresql:// address)");
    cli.add_option("--readers", options.readers, "Readers at once in the board figures")->capture_default_str();
    cli.add_option("--read-seconds", options.readSeconds, "Seconds of reading in the board figures")->capture_default_str();
    cli.add_option("--read-pause-ms", options.readPauseMs, "A reader's longest pause between an answer and its next request")
        ->capture_default_str();
    cli.add_option("--board-players", options.players, "Players of the stored boards")->capture_default_str();
    cli.add_option("--board-runs", options.runs, "Runs of the stored boards")->capture_default_str();
    cli.add_option("--submissions", options.submissions, "Runs sent at once in the submission figure")->capture_default_str();
    std::vector<std::string> parts{"verify", "submit", "boards"};
    cli.add_option("--scores-parts", parts, "Which figures: verify, submit, boards")
        ->delimiter(',')
        ->check(CLI::IsMember({"verify", "submit", "boards"}));
    // The macro returns from main on a bad option and on --help, so nothing below runs then.
    CLI11_PARSE(cli, argc, argv);
    const auto part = [&](const char* name) { return std::find(parts.begin(), parts.end(), name) != parts.end(); };
    // The list decides all three flags: "--scores-parts verify,boards" leaves submitting false,
    // while without the option the list still holds every part.
    options.verification = part("verify");
    options.submitting = part("submit");
    options.boards = part("boards");
    return gemwood::bench::scoresBenchmark(options);
}
