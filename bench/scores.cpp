/*
 * Measures a gemwood-scores server from outside, as HTTP clients see it, once on SQLite and again
 * on PostgreSQL when an address for it is given. Autoplay sessions of the game first make real run
 * records, which are then posted one at a time for the processor cost and by many clients at once
 * for the rate. A third measurement fills a database with invented runs and times board reads
 * against it. Each measurement has its own database and its own server process, both ended by
 * destructors, so the declaration order of these objects matters. Results gather in one Figures
 * per database, then go to the console and the JSON file.
 */
#include "bench/scores.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "game/run_record.hpp"
#include "server/crypto.hpp"
#include "server/database.hpp"
#include "server/schema.hpp"
#include "server/store.hpp"

// POSIX leaves it to the program to declare this; posix_spawn gets it so that children inherit the
// environment.
extern char** environ;

namespace gemwood::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

// Also the split in the run list: indexes 0 to 299 belong to measureVerification, those from 300
// on to measureSubmissions.
constexpr std::size_t kVerifyRuns = 300;           // sent one at a time for the processor time
constexpr std::size_t kSubmitClients = 64;         // sending at once for the rate
constexpr std::int64_t kSessionFrames = 120'000;   // each of the bot's sessions that make the runs
constexpr double kTicksPerSecond = 30;
constexpr std::chrono::seconds kReadWarmUp{2};
// A request without an answer for this long counts as failed.
constexpr std::chrono::seconds kAnswerTimeout{60};

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// A program run in the background with its output in a file; stopped by SIGTERM at the end.
class Child {
public:
    // The program must be a path, since posix_spawn does not search PATH. Standard output replaces
    // the contents of `out`, standard error is dropped, and a failed start throws.
    Child(const std::string& program, const std::vector<std::string>& args, const fs::path& out) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargs;
        // These pointers refer into the strings of `argv`, which must stay unchanged until the
        // spawn is done.
        for (auto& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The error comes back as the return value, not through errno.
        const int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, cargs.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) throw std::runtime_error("cannot start " + program);
    }
    // Waits after the signal, so the process is gone, and leaves no zombie, before whatever it
    // used is removed.
    ~Child() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        wait();
    }
    // A copy would signal and reap the same process a second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    int wait() {
        int status = 0;
        if (pid_ > 0) waitpid(pid_, &status, 0);
        // Once reaped, the number may be given to another process; clearing it keeps the
        // destructor from signalling that one.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
};

// A process's /proc/PID/stat fields from the third (its state) on, or none once it is gone.
std::vector<std::string> statFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces: the fields start after its last ')'.
    const auto close = text.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    // Skips the parenthesis and the space after it, so field n of the stat line ends up at index n
    // - 3: user time, field 14, is at index 11.
    std::istringstream words(text.substr(close + 2));
    for (std::string word; words >> word;) fields.push_back(word);
    return fields;
}

// Processor seconds a process has used: its user and system time.
double cpuSeconds(pid_t pid) {
    // The kernel counts in clock ticks: at 100 a second, 250 user and 50 system ticks make 3
    // seconds. A process that is gone counts as 0.
    const std::vector<std::string> f = statFields(pid);
    if (f.size() < 13) return 0;
    return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));  // fields 14 and 15
}

pid_t parentOf(pid_t pid) {
    const std::vector<std::string> f = statFields(pid);
    return f.size() < 2 ? 0 : static_cast<pid_t>(std::stol(f[1]));  // field 4
}

// The processor seconds of a PostgreSQL server's processes: its postmaster and every child.
double postgresCpuSeconds(pid_t postmaster) {
    double total = cpuSeconds(postmaster);
    std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    // An opendir that failed gives null and ends the loop at once, leaving the postmaster's own
    // time as the total.
    while (dirent* entry = proc ? readdir(proc.get()) : nullptr) {
        // Entries of /proc that are not processes, such as "meminfo", turn into 0 here and are
        // passed over.
        const pid_t pid = std::atoi(entry->d_name);
        if (pid > 0 && parentOf(pid) == postmaster) total += cpuSeconds(pid);
    }
    return total;
}

// A gemwood-scores on a free port, once it says where it listens.
class ScoresProcess {
public:
    ScoresProcess(const ScoresBenchOptions& o, const std::string& database, const fs::path& folder,
                  const std::vector<std::string>& extra) {
        // Port 0 lets the system choose a free port, so the real one has to be read from the
        // server's first output line.
        std::vector<std::string> args{"--database", database, "--port", "0", "--quiet", "--rate-limit", "0"};
        if (server::isPostgresAddress(database)) {
            const fs::path secret = folder / "daily.secret";
            std::ofstream(secret) << "the benchmark's daily secret\n";
            fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
            args.insert(args.end(), {"--secret-file", secret.string()});
        }
        args.insert(args.end(), extra.begin(), extra.end());
        // A number of its own for each server keeps the wait below from reading the port an
        // earlier one announced.
        const fs::path out = folder / ("scores-" + std::to_string(++started_) + ".out");
        child_ = std::make_unique<Child>(o.scoresBinary, args, out);
        // Looks every 20 ms for up to 30 seconds. If that runs out, the exception destroys
        // `child_`, which stops the process.
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < until) {
            std::ifstream in(out);
            std::string line;
            // Reaching the end of the file means the line has no newline yet; its port might be
            // half written, so it is read again on the next turn.
            if (std::getline(in, line) && !in.eof() && line.starts_with("listening on http://")) {
                port_ = std::stoi(line.substr(line.rfind(':') + 1));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw std::runtime_error("gemwood-scores did not start on " + database);
    }
    int port() const { return port_; }
    pid_t pid() const { return child_->pid(); }

private:
    static inline int started_ = 0;
    std::unique_ptr<Child> child_;
    int port_ = 0;
};

// `record` is the file's text unchanged, as it is later posted; `gameSeconds` is its ticks at 30 a
// second, so 18000 ticks make 600 seconds.
struct Run {
    std::string record;
    double gameSeconds = 0;
};

// The bot's runs of this rules version, made by sessions of the game side by side the first
// time and kept in `folder`.
std::vector<Run> sessionRuns(const ScoresBenchOptions& o, std::size_t wanted) {
    // Runs are kept apart by rules version, so a change of rules makes new ones and never mixes
    // them with the old.
    const fs::path folder = fs::path(o.runsFolder) / std::string(game::rulesVersion());
    fs::create_directories(folder);
    std::vector<Run> runs;
    std::set<std::string> seen;
    // Reads the whole folder afresh each time, those of earlier benchmarks included. Records with
    // identical text count once.
    const auto gather = [&] {
        runs.clear();
        seen.clear();
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
            std::ifstream in(entry.path());
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            try {
                const game::RunRecord r = game::parseRunRecord(text);
                if (seen.insert(text).second) runs.push_back(Run{text, static_cast<double>(r.ticks) / kTicksPerSecond});
            } catch (const game::RunRecordError&) {
                // A file cut short by an interrupted session.
            }
        }
    };
    gather();
    // Works in batches of one session per core until there are enough distinct runs; with enough
    // in the folder already, no session starts.
    for (int seed = 1; runs.size() < wanted; ++seed) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        std::printf("making runs: %zu of %zu\n", runs.size(), wanted);
        std::fflush(stdout);
        std::vector<std::unique_ptr<Child>> sessions;
        for (unsigned i = 0; i < cores; ++i, ++seed) {
            const fs::path dir = folder / ("session-" + std::to_string(seed));
            // A folder that exists means this seed was played before. Its runs are already
            // gathered, and the same seed is not played again.
            if (fs::exists(dir)) continue;
            const fs::path data = folder / ("data-" + std::to_string(seed));
            fs::create_directories(dir);
            sessions.push_back(std::make_unique<Child>(
                o.gameBinary,
                std::vector<std::string>{"--headless", "--autoplay", "--no-ads", "--seed", std::to_string(seed), "--frames",
                                         std::to_string(kSessionFrames), "--runs-out", dir.string(), "--data-dir", data.string()},
                "/dev/null"));
        }
        // All sessions must have ended before their data folders are removed and the records are
        // read.
        for (auto& s : sessions) s->wait();
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("data-")) fs::remove_all(entry.path());
        gather();
    }
    // Shuffled with a fixed seed: every benchmark sends the same runs in the same order.
    std::shuffle(runs.begin(), runs.end(), std::mt19937_64(1));
    // At least `wanted` runs are there after the loop, so this only cuts the surplus and never
    // adds empty ones.
    runs.resize(wanted);
    return runs;
}

// A database of its own for each measurement: a new SQLite file, or a new PostgreSQL database.
class BenchDatabase {
public:
    // For SQLite this only chooses a file name. For PostgreSQL it creates the database through the
    // given address, whose user needs the right to do so.
    BenchDatabase(const std::string& postgres, const fs::path& folder, const std::string& name) {
        if (postgres.empty()) {
            address_ = (folder / (name + ".sqlite")).string();
            return;
        }
        // The name goes unquoted into the SQL, where PostgreSQL folds it to lower case, but
        // unchanged into the address: `name` must be lower-case letters, digits or underscores.
        // The process id keeps benchmarks running at the same time apart.
        name_ = "gemwood_bench_" + std::to_string(getpid()) + "_" + name;
        server::connect(postgres)->script("DROP DATABASE IF EXISTS " + name_ + "; ");
        // PostgreSQL refuses CREATE DATABASE inside a transaction block, so it is sent as a script
        // of its own.
        server::connect(postgres)->script("CREATE DATABASE " + name_);
        admin_ = postgres;
        // The search starts behind the scheme, whose own slashes must not match. The database name
        // after the slash is then replaced: host/postgres becomes host/gemwood_bench_71_verify,
        // and an address without a slash gets one.
        const auto slash = postgres.find('/', std::string_view("postgresql://").size());
        const std::string base = slash == std::string::npos ? postgres + "/" : postgres.substr(0, slash + 1);
        address_ = base + name_;
    }
    ~BenchDatabase() {
        if (name_.empty()) return;
        try {
            // FORCE ends connections that are still open, which would otherwise make the drop
            // fail. An error is swallowed because an exception leaving a destructor would end the
            // program.
            server::connect(admin_)->script("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception&) {
            // Left for the cluster's end.
        }
    }
    const std::string& address() const { return address_; }

private:
    std::string address_, name_, admin_;
};

// Derived from the number alone, so storeBoards and the readers arrive at the same key for a
// player without sharing a list.
std::string benchKey(std::size_t player) { return server::toHex(server::sha256("benchmark player " + std::to_string(player))); }

httplib::Result post(httplib::Client& client, const std::string& path, const std::string& body, const std::string& key) {
    return client.Post(path, httplib::Headers{{"Authorization", "Bearer " + key}}, body, "application/json");
}

struct ReadFigures {
    double topP99 = 0, aroundP99 = 0, topMedian = 0, aroundMedian = 0, readsPerS = 0;
};

// A measurement that is switched off leaves its figures at 0. `failures` adds up over all of them
// and decides the exit status.
struct Figures {
    double verifyXRealtime = 0, verifyCpuPer10Min = 0, submitsPerS = 0, submitGameSeconds = 0;
    ReadFigures paced, saturated;
    std::size_t failures = 0;
};

// Runs sent one at a time to a server with one verifier: the game time they hold against the
// processor time the server (and a PostgreSQL server) spent on them.
void measureVerification(const ScoresBenchOptions& o, const std::vector<Run>& runs, const fs::path& folder, pid_t postmaster,
                         Figures& f) {
    // Declared before the server, so destroyed after it: the server has stopped by the time its
    // database is dropped. The other measurements keep the same order.
    const BenchDatabase db(o.postgres, folder, "verify");
    const ScoresProcess server(o, db.address(), folder, {"--verifiers", "1"});
    httplib::Client client("127.0.0.1", server.port());
    client.set_keep_alive(true);
    client.set_read_timeout(kAnswerTimeout);
    // This warm-up run is the last of the list, outside the first 300 as long as any submissions
    // are asked for, so it is not posted again below.
    const std::string key = benchKey(0);
    // One run first, so that start-up work counts in no figure.
    if (auto r = post(client, "/api/runs", runs.back().record, key); !r || r->status != 200) ++f.failures;
    // SQLite works inside the server's process, so its time is already in the first term.
    // PostgreSQL has processes of its own, which are added when `postmaster` is not 0.
    const double cpu0 = cpuSeconds(server.pid()) + (postmaster ? postgresCpuSeconds(postmaster) : 0);
    double gameSeconds = 0;
    for (std::size_t i = 0; i < kVerifyRuns; ++i) {
        const auto r = post(client, "/api/runs", runs[i].record, key);
        if (!r || r->status != 200) ++f.failures;
        gameSeconds += runs[i].gameSeconds;
    }
    const double cpu = cpuSeconds(server.pid()) + (postmaster ? postgresCpuSeconds(postmaster) : 0) - cpu0;
    f.verifyXRealtime = gameSeconds / std::max(cpu, 1e-9);
    // Processor seconds for 600 seconds of game: at 2000 times real time, 0.3.
    f.verifyCpuPer10Min = 600 / f.verifyXRealtime;
}

// Runs sent by many clients at once to a server verifying on every core.
void measureSubmissions(const ScoresBenchOptions& o, const std::vector<Run>& runs, const fs::path& folder, Figures& f) {
    const BenchDatabase db(o.postgres, folder, "submit");
    const ScoresProcess server(o, db.address(), folder, {});
    // A shared position in the run list. Each client takes the next index in one atomic step, so
    // no run is posted twice in this measurement.
    std::atomic<std::size_t> next{kVerifyRuns}, failures{0};
    std::atomic<double> gameSeconds{0};
    const std::size_t last = std::min(runs.size(), kVerifyRuns + o.submissions);
    const auto start = Clock::now();
    std::vector<std::jthread> clients;
    for (std::size_t c = 0; c < kSubmitClients; ++c)
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", server.port());
            client.set_keep_alive(true);
            client.set_read_timeout(kAnswerTimeout);
            // Every client is a player of its own, so the submissions are spread over 64 players.
            const std::string key = benchKey(1 + c);
            for (std::size_t i = next++; i < last; i = next++) {
                const auto r = post(client, "/api/runs", runs[i].record, key);
                if (!r || r->status != 200) ++failures;
                gameSeconds += runs[i].gameSeconds;
            }
        });
    // Destroying the threads joins them, so the time taken next includes the last answer.
    clients.clear();
    const double seconds = secondsSince(start);
    f.submitsPerS = static_cast<double>(last - kVerifyRuns) / seconds;
    f.submitGameSeconds = gameSeconds / static_cast<double>(last - kVerifyRuns);
    f.failures += failures;
}

// Stores `o.runs` runs from `o.players` players, as the boards' population.
void storeBoards(const ScoresBenchOptions& o, const std::string& address) {
    // Writes straight to the database before any server runs on it; the schema must be in place
    // before the store is used.
    server::Database database(address, 1);
    server::migrate(database);
    server::ScoreStore store(database);
    std::mt19937_64 random(42);
    std::vector<server::ImportedPlayer> players;
    players.reserve(o.players);
    // The stored identity is the hash of the key's bytes, not of its hex text, while readBoards
    // sends the key itself.
    for (std::size_t p = 0; p < o.players; ++p)
        players.push_back({server::toHex(server::sha256(*server::fromHex(benchKey(p)))), "Player " + std::to_string(p)});
    std::vector<server::ImportedRun> runs;
    runs.reserve(o.runs);
    const server::UnixMs now = server::nowMs();
    // Half the scores lie below 20,000, with a long tail of high ones.
    std::lognormal_distribution<double> score(std::log(20'000.0), 1.1);
    const std::array<server::DifficultyBoards, 3> difficulties{*server::difficultyBoardsNamed("medium"),
                                                                *server::difficultyBoardsNamed("easy"),
                                                                *server::difficultyBoardsNamed("hard")};
    for (std::size_t r = 0; r < o.runs; ++r) {
        server::ImportedRun run;
        run.player = random() % o.players;
        run.fingerprint = server::toHex(server::sha256("benchmark run " + std::to_string(r)));
        const std::uint64_t d = random() % 10;
        // Of ten values, 0 to 7 give medium, 8 easy and 9 hard, so the board that is read holds
        // about 80 % of the runs.
        run.difficulty = difficulties[d < 8 ? 0 : d - 7];
        run.result.score = static_cast<std::int64_t>(score(random));
        run.result.gems = static_cast<int>(run.result.score / 600);
        run.result.bestCombo = 1 + static_cast<int>(random() % 20);
        // Keeps the fields consistent with each other: a score of 20,000 gives 33 gems, 60,000 ms
        // and 1800 ticks, which is a minute at 30 a second.
        run.result.playedMs = run.result.score * 3;
        run.ticks = run.result.playedMs * 30 / 1000;
        run.verified = now - static_cast<server::UnixMs>(random() % (30 * server::kMsPerDay));
        runs.push_back(std::move(run));
    }
    // Oldest first, as runs verified one after another would have come in.
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.verified < b.verified; });
    const auto start = Clock::now();
    store.import(players, runs);
    std::printf("  %zu runs of %zu players stored in %.1f s\n", o.runs, o.players, secondsSince(start));
    std::fflush(stdout);
}

// `o.readers` readers at once, each pausing a random 0 to `pauseMs` between its answer and
// its next request: the top 100 of the medium board, or a random player's neighbourhood there.
ReadFigures readBoards(const ScoresBenchOptions& o, int port, int pauseMs, double seconds, std::size_t& failures) {
    std::mutex mutex;
    std::vector<double> top, around;
    std::atomic<bool> measuring{false}, stopping{false};
    std::atomic<std::size_t> failed{0}, reads{0};
    std::vector<std::jthread> readers;
    for (std::size_t i = 0; i < o.readers; ++i)
        readers.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_read_timeout(kAnswerTimeout);
            // A generator for each reader needs no lock, and its seed repeats the same sequence of
            // choices in every benchmark.
            std::mt19937_64 random(i);
            // Times are collected per thread and merged at the end, so readers do not wait for
            // each other's lock while being measured.
            std::vector<double> mineTop, mineAround;
            while (!stopping) {
                const bool neighbourhood = random() % 2 == 0;
                const auto t = Clock::now();
                const auto r = neighbourhood ? client.Get("/api/boards/medium/around-me",
                                                          httplib::Headers{{"Authorization", "Bearer " + benchKey(random() % o.players)}})
                                             : client.Get("/api/boards/medium");
                const double ms = secondsSince(t) * 1000;
                if (!r || r->status != 200) ++failed;
                // Decided when the answer arrives: one that comes after the window closes is not
                // counted. Failures count at any time, the warm-up included.
                if (measuring) {
                    ++reads;
                    (neighbourhood ? mineAround : mineTop).push_back(ms);
                }
                // Drawn in microseconds, both ends included: for 20 ms, 0 to 20,000.
                if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % (pauseMs * 1000 + 1)));
            }
            std::lock_guard lock(mutex);
            top.insert(top.end(), mineTop.begin(), mineTop.end());
            around.insert(around.end(), mineAround.begin(), mineAround.end());
        });
    std::this_thread::sleep_for(kReadWarmUp);
    measuring = true;
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    measuring = false;
    const double measured = secondsSince(start);
    stopping = true;
    // Joins the readers, each of which merges its times before it ends; `top` and `around` may be
    // read only after this.
    readers.clear();
    failures += failed;
    return ReadFigures{percentile(top, 0.99), percentile(around, 0.99), percentile(top, 0.5), percentile(around, 0.5),
                       static_cast<double>(reads) / measured};
}

void measureBoards(const ScoresBenchOptions& o, const fs::path& folder, Figures& f) {
    const BenchDatabase db(o.postgres, folder, "boards");
    storeBoards(o, db.address());
    // More threads than readers, since each reader keeps its connection open throughout.
    const ScoresProcess server(o, db.address(), folder, {"--threads", std::to_string(o.readers + 56)});
    f.paced = readBoards(o, server.port(), o.readPauseMs, o.readSeconds, f.failures);
    // The same server and boards without pauses, for half the time but at least 3 seconds: 10
    // gives 5, and 4 gives 3.
    f.saturated = readBoards(o, server.port(), 0, std::max(3.0, o.readSeconds / 2), f.failures);
}

// The PostgreSQL server's main process, from its data folder's postmaster.pid.
pid_t postmasterOf(const std::string& address) {
    // Works only for a PostgreSQL server on this machine whose data folder this user may read. The
    // file's first line is the process id; if it cannot be read the result is 0, and
    // measureVerification leaves PostgreSQL's time out.
    const server::Rows rows = server::connect(address)->query("SHOW data_directory");
    std::ifstream in(fs::path(rows.front().text(0)) / "postmaster.pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
}

// The board_ figures without "saturated" are those of the readers that pause.
Json figuresJson(const Figures& f) {
    return Json{{"verify_x_realtime", f.verifyXRealtime},
                {"verify_cpu_s_per_10_min", f.verifyCpuPer10Min},
                {"submits_per_s", f.submitsPerS},
                {"submit_mean_game_s", f.submitGameSeconds},
                {"board_top_p99_ms", f.paced.topP99},
                {"board_around_p99_ms", f.paced.aroundP99},
                {"board_top_median_ms", f.paced.topMedian},
                {"board_around_median_ms", f.paced.aroundMedian},
                {"board_reads_per_s", f.paced.readsPerS},
                {"board_saturated_top_p99_ms", f.saturated.topP99},
                {"board_saturated_around_p99_ms", f.saturated.aroundP99},
                {"board_saturated_reads_per_s", f.saturated.readsPerS},
                {"failed_requests", f.failures}};
}

// The goals are printed for comparison only; missing one does not change the exit status.
void printFigures(const char* database, const Figures& f, const ScoresBenchOptions& o) {
    std::printf("%s\n", database);
    std::printf("  %-30s %10.0f   >= 2000 (a 10-minute run in %.3f s of CPU; goal <= 0.3)\n", "verify_x_realtime",
                f.verifyXRealtime, f.verifyCpuPer10Min);
    std::printf("  %-30s %10.0f   >= 500 verified a second (runs of %.0f s of game time on average)\n", "submits_per_s",
                f.submitsPerS, f.submitGameSeconds);
    std::printf("  %-30s %10.2f   <= 10 ms, %zu readers pausing 0 to %d ms (median %.2f)\n", "board_top_p99_ms", f.paced.topP99,
                o.readers, o.readPauseMs, f.paced.topMedian);
    std::printf("  %-30s %10.2f   <= 10 ms, the same readers (median %.2f; %.0f reads a second in all)\n", "board_around_p99_ms",
                f.paced.aroundP99, f.paced.aroundMedian, f.paced.readsPerS);
    std::printf("  %-30s %10.2f   (readers asking again at once, for reference)\n", "board_saturated_top_p99_ms",
                f.saturated.topP99);
    std::printf("  %-30s %10.2f   (the same)\n", "board_saturated_around_p99_ms", f.saturated.aroundP99);
    std::printf("  %-30s %10.0f   (the same)\n", "board_saturated_reads_per_s", f.saturated.readsPerS);
    if (f.failures) std::printf("  %zu requests failed\n", f.failures);
    std::fflush(stdout);
}

}  // namespace

int scoresBenchmark(const ScoresBenchOptions& options) {
    // Making runs can take many sessions, so it is skipped when only the boards are measured.
    const std::vector<Run> runs =
        options.verification || options.submitting ? sessionRuns(options, kVerifyRuns + options.submissions) : std::vector<Run>{};
    const fs::path folder = fs::temp_directory_path() / ("gemwood-bench-scores-" + std::to_string(getpid()));
    fs::create_directories(folder);
    Json out;
    std::size_t failures = 0;
    // SQLite has to come first: its figures replace the whole JSON object, and PostgreSQL's are
    // then added to it under a key of their own.
    for (const bool postgres : {false, true}) {
        if (postgres && options.postgres.empty()) continue;
        ScoresBenchOptions o = options;
        // An empty address is what makes BenchDatabase choose a SQLite file.
        if (!postgres) o.postgres.clear();
        const char* name = postgres ? "PostgreSQL" : "SQLite";
        std::printf("%s: verification, submissions, boards...\n", name);
        std::fflush(stdout);
        Figures f;
        if (o.verification) measureVerification(o, runs, folder, postgres ? postmasterOf(o.postgres) : 0, f);
        if (o.submitting) measureSubmissions(o, runs, folder, f);
        if (o.boards) measureBoards(o, folder, f);
        printFigures(name, f, o);
        failures += f.failures;
        if (postgres) out["postgres"] = figuresJson(f);
        else out = figuresJson(f);
    }
    std::error_code ec;
    // The servers have stopped by now, each at the end of its measurement. A failed removal is
    // ignored, as the figures are already complete.
    fs::remove_all(folder, ec);
    if (!options.jsonFile.empty()) std::ofstream(options.jsonFile) << out.dump(2) << "\n";
    return failures == 0 ? 0 : 1;
}

}  // namespace gemwood::bench
