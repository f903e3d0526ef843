/*
 * Runs the scores program: it reads the command line, then either serves requests or does one of
 * two operator's commands on the database. Serving builds a chain in which the API uses the store,
 * the verifier and the optional web folder, and the HTTP server hands its requests to the API.
 * Beside it one thread waits for stop signals and another prunes old request counts. The signals
 * must be blocked before these threads start, and the objects are declared so that the threads are
 * joined before what they use is destroyed.
 */
#include "server/service.hpp"

#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <pthread.h>
#include <thread>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "engine/printable.hpp"
#include "engine/trace.hpp"
#include "server/api.hpp"
#include "server/crypto.hpp"
#include "server/replay.hpp"
#include "server/schema.hpp"

namespace gemwood::server {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kSecretVariable = "GEMWOOD_DAILY_SECRET";
constexpr std::chrono::minutes kCountPruning{1};

// The command line overwrites these defaults, and the help shows many of them. A zero in queue or
// connections means not given, and serve() then works the number out.
struct ServeOptions {
    std::string database = "scores.sqlite";
    std::string bind = "127.0.0.1";
    int port = 8080;
    std::string web;
    std::string secretFile;
    std::size_t threads = 256;
    // hardware_concurrency() may return 0 when the count is not known, so at least one verifier is
    // kept.
    std::size_t verifiers = std::max(1u, std::thread::hardware_concurrency());
    std::size_t queue = 0;  // 0: four for each verifier
    double cpuLimitSeconds = 10;
    std::int64_t rateLimit = 60;
    std::size_t connections = 0;  // 0: as many as the database suits
    std::string trustedProxy;
    bool quiet = false;
};

// The limit here is 60 seconds against the server's default of 10, so a run that ran out of time
// there can get further here.
struct ReplayOptions {
    std::string database = "scores.sqlite";
    std::int64_t run = 0;
    std::string trace;
    double cpuLimitSeconds = 60;
};

// Gives the name stored for a cause; a cause without a row in the table gets the first row's name.
std::string_view endName(game::EndCause cause) {
    for (const game::EndCauseRow& row : game::kEndCauses)
        if (row.cause == cause) return row.stored;
    return game::kEndCauses[0].stored;
}

// The keys come out in the order written here, since Json is the ordered kind.
Json resultJson(const game::RunResult& r) {
    return Json{{"score", r.score}, {"gems", r.gems}, {"combo", r.bestCombo}, {"ms", r.playedMs}, {"ended", endName(r.endedBy)}};
}

// This program's standard output, kept for its own lines (the address it listens on, the
// request log, a command's answer): whatever else prints there from now on, such as the
// game's console lines while a replay builds its scene, goes to /dev/null instead.
class OwnOutput {
public:
    OwnOutput() {
        // The real output is duplicated first, because descriptor 1 is about to be pointed
        // elsewhere.
        const int kept = ::dup(STDOUT_FILENO);
        out_.reset(kept >= 0 ? ::fdopen(kept, "w") : nullptr);
        if (!out_) throw std::runtime_error("cannot keep the standard output");
        // Text already buffered in stdout must leave before the descriptor changes, or it would
        // end up in /dev/null.
        std::fflush(stdout);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // If /dev/null does not open, the output stays shared and the program goes on without an
        // error.
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
    }
    std::FILE* get() const { return out_.get(); }

private:
    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Close> out_;
};

// Signals are taken by one thread, which stops the server; every other thread has them
// blocked, so none is interrupted in the middle of a request.
sigset_t stopSignals() {
    // The same set serves for blocking at the start and for waiting in the stopper thread. A
    // signal added here is handled in both places; one that was waited for but not blocked could
    // end the process by its default action.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// About one a core: more connections reading at once than cores only take turns on the
// cores, each with a cache of its own (SQLite) or a server process of its own (PostgreSQL).
std::size_t defaultConnections(std::size_t threads) {
    // With 256 threads and 8 cores this gives 9. With 2 cores, or an unknown count, the floor of 4
    // applies and it gives 5; fewer threads than that lower it further.
    return std::min<std::size_t>(threads, std::max(4u, std::thread::hardware_concurrency()) + 1);
}

// The order matters: the schema is brought up to date before the store uses the database, and the
// port is bound before the address is printed. An exception on the way goes up to
// runScoresService(), which prints it and returns 1.
int serve(const ServeOptions& o) {
    const char* fromEnvironment = std::getenv(std::string(kSecretVariable).c_str());
    const bool postgres = isPostgresAddress(o.database);
    const std::string secret = loadDailySecret(o.secretFile, fromEnvironment ? fromEnvironment : "",
                                               postgres ? std::filesystem::path() : std::filesystem::path(o.database));
    Database db(o.database, o.connections ? o.connections : defaultConnections(o.threads));
    migrate(db);
    ScoreStore store(db);
    // Without --queue, 8 verifiers let 32 runs wait.
    Verifier verifier(o.verifiers, o.queue ? o.queue : 4 * o.verifiers, o.cpuLimitSeconds);
    std::optional<StaticFiles> web;
    if (!o.web.empty()) web.emplace(o.web);
    // The key for request counts is derived from the daily secret with a fixed label, so one
    // secret serves both uses and changing it changes both. The API holds a plain pointer to the
    // web files, which is null without --web, so they must outlive it.
    ScoresApi api(store, verifier, DailySeeds(secret), toHex(hmacSha256(secret, "request counts")),
                  ApiOptions{o.rateLimit, 2, o.trustedProxy}, web ? &*web : nullptr);

    // Made before requests are taken, so no replay can print into the log. It must also outlive
    // the log, which writes to its stream.
    const OwnOutput out;
    RequestLog log(o.quiet ? nullptr : out.get());
    HttpLimits limits;
    limits.threads = o.threads;
    HttpServer http([&api](const HttpRequest& r) { return api.handle(r); }, limits, log);
    const int port = http.bind(o.bind, o.port);
    const std::string host = o.bind.find(':') != std::string::npos ? "[" + o.bind + "]" : o.bind;
    std::fprintf(out.get(), "listening on http://%s:%d\n", host.c_str(), port);
    // Output to a pipe or file is buffered in blocks, so without the flush a program waiting for
    // this line might not see it.
    std::fflush(out.get());

    std::mutex stopping;
    std::condition_variable_any wake;
    // Waits in slices of 200 ms because a stop request cannot wake sigtimedwait(). A timeout
    // returns -1 and the loop goes round again; a signal returns its positive number and ends it.
    // http.stop() follows in both cases, so it is also called when run() has already returned.
    std::jthread stopper([&](std::stop_token stop) {
        const sigset_t set = stopSignals();
        while (!stop.stop_requested()) {
            const timespec poll{0, 200'000'000};
            if (sigtimedwait(&set, nullptr, &poll) > 0) break;
        }
        http.stop();
    });
    std::jthread pruner([&](std::stop_token stop) {
        std::unique_lock lock(stopping);
        for (;;) {
            // Nothing notifies this condition and the predicate stays false, so the wait ends
            // after a minute or at once on a stop request. The first pruning therefore comes a
            // minute after the start.
            wake.wait_for(lock, stop, kCountPruning, [] { return false; });
            if (stop.stop_requested()) return;
            try {
                store.forgetOldRequestCounts(nowMs());
            } catch (const DatabaseError& e) {
                // A database error costs one round: it is printed and the pruning is tried again a
                // minute later.
                std::fprintf(stderr, "gemwood-scores: %s\n", engine::printable(e.what()).c_str());
            }
        }
    });
    http.run();
    // Both threads are asked to stop before either is joined, so they wind down together. The
    // joins happen as the function returns, while the server, the store and the condition still
    // exist.
    stopper.request_stop();
    pruner.request_stop();
    return 0;
}

// Returns 1 when the id is not a rejected run or its record does not parse. A replay that
// disagrees with the claim still returns 0, with the verdict in the answer's "confirms". Opening
// the database also applies the migrations it lacks.
int replay(const ReplayOptions& o) {
    Database db(o.database, 1);
    migrate(db);
    ScoreStore store(db);
    const auto run = store.rejected(o.run);
    if (!run) {
        std::fprintf(stderr, "gemwood-scores: no rejected run %lld\n", static_cast<long long>(o.run));
        return 1;
    }
    game::RunRecord record;
    try {
        record = game::parseRunRecord(run->record);
    } catch (const game::RunRecordError& e) {
        std::fprintf(stderr, "gemwood-scores: the run's record does not read: %s\n", engine::printable(e.what()).c_str());
        return 1;
    }
    const OwnOutput out;
    const Replayed replayed = replayRun(record, o.cpuLimitSeconds, o.trace);
    // Indexed by the value of ReplayEnd, so the names must keep that enum's order: OutOfTime is 2
    // and gives "out_of_time".
    const std::string_view ends[] = {"game_over", "no_game_over", "out_of_time"};
    // Without a game over, "replayed" and "replayed_ticks" show the defaults, since replayRun()
    // fills them in at the game over.
    Json answer{{"run", run->id},
             {"player", run->player},
             {"reason", run->reason},
             {"received_ms", run->received},
             {"rules", record.rules},
             {"seed", record.seed},
             {"claimed", resultJson(record.claimed)},
             {"claimed_ticks", record.ticks},
             {"replay", ends[static_cast<int>(replayed.end)]},
             {"replayed", resultJson(replayed.result)},
             {"replayed_ticks", replayed.ticks},
             {"cpu_seconds", replayed.cpuSeconds},
             {"confirms", confirms(replayed, record)}};
    if (!o.trace.empty()) answer["trace"] = o.trace;
    std::fprintf(out.get(), "%s\n", engine::printableJson(answer, 2).c_str());
    return 0;
}

// Prints one JSON object a line. No run is played here, so the standard output is used directly.
int listRejected(const std::string& database, std::int64_t limit) {
    Database db(database, 1);
    migrate(db);
    ScoreStore store(db);
    for (const RejectedRun& r : store.latestRejected(limit))
        std::printf("%s\n", engine::printableJson(Json{{"run", r.id}, {"player", r.player}, {"reason", r.reason},
                                                      {"received_ms", r.received}})
                                 .c_str());
    return 0;
}

}  // namespace

int runScoresService(int argc, char** argv) {
    // Before any thread starts, so that every thread inherits it.
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // whole process.
    std::signal(SIGPIPE, SIG_IGN);

    CLI::App cli("gemwood-scores: the Gemwood scores service, which replays every run it is sent and ranks only what it computed");
    // At most one command is accepted; with none, the program serves.
    cli.require_subcommand(0, 1);
    ServeOptions serveOptions;
    cli.add_option("--database", serveOptions.database, "The SQLite file (made at the first start) or a postgresql:// address")
        ->capture_default_str();
    cli.add_option("--port", serveOptions.port, "The port to listen on; 0 for any free one")->capture_default_str()->check(CLI::Range(0, 65535));
    cli.add_option("--bind", serveOptions.bind, "The address to listen on (0.0.0.0 or :: for every one)")->capture_default_str();
    cli.add_option("--web", serveOptions.web, "Also serve this folder's browser build, as the site's pages")->check(CLI::ExistingDirectory);
    cli.add_option("--secret-file", serveOptions.secretFile,
                   "The daily run's secret; else $GEMWOOD_DAILY_SECRET; else, for SQLite, DATABASE.secret, made at the first start");
    cli.add_option("--threads", serveOptions.threads, "Connections served at once (each holds a thread)")
        ->capture_default_str()->check(CLI::Range(8, 4096));
    cli.add_option("--verifiers", serveOptions.verifiers, "Threads that replay runs")->capture_default_str()->check(CLI::Range(1, 1024));
    // The range starts at 1, so the 0 that stands for the default cannot be given by hand;
    // --db-connections works the same way.
    cli.add_option("--queue", serveOptions.queue, "Runs that may wait for a verifier before the server answers busy (default: four per verifier)")
        ->check(CLI::Range(1, 100000));
    cli.add_option("--cpu-limit", serveOptions.cpuLimitSeconds, "Seconds of processor time a run's replay may take")
        ->capture_default_str()->check(CLI::Range(0.1, 600.0));
    cli.add_option("--rate-limit", serveOptions.rateLimit, "Requests a minute per player and per address; 0 for no limit")
        ->capture_default_str()->check(CLI::Range(0, 1000000000));
    cli.add_option("--db-connections", serveOptions.connections, "Database connections this server may hold")->check(CLI::Range(1, 1024));
    cli.add_option("--trusted-proxy", serveOptions.trustedProxy,
                   "A reverse proxy's address, whose X-Forwarded-For names the client (its last entry)");
    cli.add_flag("--quiet", serveOptions.quiet, "No line per request");

    ReplayOptions replayOptions;
    CLI::App* replayCommand = cli.add_subcommand("replay", "Replay a rejected run from the database, with a trace if asked");
    replayCommand->add_option("--database", replayOptions.database, "The SQLite file or postgresql:// address")->capture_default_str();
    replayCommand->add_option("--run", replayOptions.run, "The rejected run's id")->required();
    replayCommand->add_option("--trace", replayOptions.trace, "Write the replay's trace to this file");
    replayCommand->add_option("--cpu-limit", replayOptions.cpuLimitSeconds, "Seconds of processor time the replay may take")
        ->capture_default_str();

    std::string rejectedDatabase = "scores.sqlite";
    std::int64_t rejectedLimit = 20;
    CLI::App* rejectedCommand = cli.add_subcommand("rejected", "List the latest rejected runs");
    rejectedCommand->add_option("--database", rejectedDatabase, "The SQLite file or postgresql:// address")->capture_default_str();
    rejectedCommand->add_option("--limit", rejectedLimit, "How many")->capture_default_str()->check(CLI::Range(1, 100000));

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 prints the help or the error and returns 0 for a request such as --help. Its other
        // codes become 2, which keeps 1 for failures after the command line was read.
        return cli.exit(e) == 0 ? 0 : 2;
    }
    try {
        if (replayCommand->parsed()) return replay(replayOptions);
        if (rejectedCommand->parsed()) return listRejected(rejectedDatabase, rejectedLimit);
        return serve(serveOptions);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gemwood-scores: %s\n", engine::printable(e.what()).c_str());
        return 1;
    }
}

}  // namespace gemwood::server
