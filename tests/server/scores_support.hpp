#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/run_record.hpp"
#include "support/scores_server.hpp"
#include "support/session.hpp"

namespace gemwood::testing {

// What the scores service's tests stand on: real gemwood-scores processes on free ports,
// a real SQLite file or a real PostgreSQL database, and real runs from the game's sessions.

enum class Backend { Sqlite, Postgres };

// A database of one test's own: an SQLite file in a temporary folder, or a new database on
// the PostgreSQL server that the PG* variables name (pg_virtualenv sets them), dropped
// afterwards. The folder also holds the daily secret the servers share.
class TestDatabase {
public:
    explicit TestDatabase(Backend backend);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    Backend backend() const { return backend_; }
    const std::string& address() const { return address_; }
    const TempDir& folder() const { return folder_; }
    // The options that give a server of this database its secret: for PostgreSQL, the one
    // its servers share; for SQLite none, so that the first start makes one.
    std::vector<std::string> secretArgs() const;

private:
    Backend backend_;
    TempDir folder_;
    std::string address_;
    std::string postgresName_;
};

// The answer to one request: its status, headers and body (as JSON when it is JSON).
struct Answer {
    int status = 0;
    std::multimap<std::string, std::string> headers;
    std::string text;
    nlohmann::json body;
    std::string header(const std::string& name) const;
};

// A real gemwood-scores over `database` (support/scores_server.hpp) and the requests a client
// sends it.
class TestServer {
public:
    explicit TestServer(const TestDatabase& database, const std::vector<std::string>& extra = {});

    int port() const { return server_.port(); }
    // The request log so far, one JSON object a line after the first line.
    std::string out() const { return server_.log(); }

    // A request as a client sends it; `key` goes in Authorization.
    Answer get(const std::string& path, const std::string& key = {}) const;
    Answer post(const std::string& path, const std::string& body, const std::string& key = {}) const;
    Answer put(const std::string& path, const std::string& body, const std::string& key = {}) const;
    Answer del(const std::string& path, const std::string& key = {}) const;
    Answer request(const std::string& method, const std::string& path, const std::string& body, const std::string& key,
                   const std::multimap<std::string, std::string>& headers = {}) const;

private:
    ScoresServer server_;
};

// Writes `bytes` to the server as they are and reads until it closes the connection or
// `timeout` passes; the whole answer, status line and headers too.
std::string rawExchange(int port, const std::string& bytes, std::chrono::milliseconds timeout = std::chrono::seconds(15));

// A new player's key: 32 random bytes as 64 lower-case hex digits.
std::string newKey();

// Real runs, each as the game sent it, from the bot's sessions in the game binary: made
// once per test program, each run shorter than five minutes and every one different.
const std::vector<std::string>& recordedRuns();

// A run of the daily seed `seed` with its settings, in which the player steers nothing but a
// script's tilt of `tiltG` from the start (a different run for each tilt), with the claim its
// own replay gives.
std::string dailyRun(std::uint32_t seed, std::int64_t daily, double tiltG, const std::optional<std::string>& attempt);

// `record` with a change to its JSON.
std::string edited(const std::string& record, const std::function<void(nlohmann::json&)>& change);

}  // namespace gemwood::testing
