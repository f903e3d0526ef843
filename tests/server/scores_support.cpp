/*
 * Gives the service's tests a database of their own, a server process over it, and finished runs
 * to send. A TestDatabase must exist before the TestServer that takes its address and secret, and
 * must outlive it, since its end drops the PostgreSQL database. The shorthand calls all pass
 * through TestServer::request, which turns a reply into an Answer, while rawExchange goes past the
 * HTTP client to send bytes as they are. Runs come either from bot sessions in the game or from a
 * replay that works out its own claim.
 */
#include "server/scores_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "server/crypto.hpp"
#include "server/database.hpp"
#include "server/replay.hpp"

namespace gemwood::testing {
namespace {

// 9000 ticks: five minutes at thirty ticks a second.
constexpr std::int64_t kShortRunTicks = 5 * 60 * 30;
constexpr std::chrono::seconds kAnswerTimeout{60};  // replays are slow under the sanitizers

// Tells apart the databases of one process; the process id in the name tells apart test programs
// running side by side.
std::atomic<int> databaseCount{0};

}  // namespace

TestDatabase::TestDatabase(Backend backend) : backend_(backend) {
    if (backend == Backend::Sqlite) {
        address_ = (folder_.path() / "scores.sqlite").string();
        return;
    }
    // Without PGHOST, libpq would fall back on its default server, and the tests would create and
    // drop databases there.
    if (!std::getenv("PGHOST"))
        throw std::runtime_error("the PostgreSQL tests run inside pg_virtualenv, which names the server in PG* variables");
    postgresName_ = "gemwood_test_" + std::to_string(::getpid()) + "_" + std::to_string(++databaseCount);
    // Sent over the `postgres` database, because a connection must name a database that already
    // exists. The destructor does the same, as PostgreSQL won't drop the database a session is
    // connected to.
    server::connect("postgresql:///postgres")->script("CREATE DATABASE " + postgresName_);
    address_ = "postgresql:///" + postgresName_;
    folder_.write("daily.secret", "a secret the servers of one test share\n");
    ::chmod((folder_.path() / "daily.secret").c_str(), 0600);
}

TestDatabase::~TestDatabase() {
    if (postgresName_.empty()) return;
    try {
        // FORCE ends sessions still open on the database, which would otherwise make the drop
        // fail. An exception leaving a destructor would end the test program, hence the catch.
        server::connect("postgresql:///postgres")->script("DROP DATABASE IF EXISTS " + postgresName_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // The cluster goes with pg_virtualenv anyway.
    }
}

std::vector<std::string> TestDatabase::secretArgs() const {
    if (backend_ == Backend::Sqlite) return {};
    return {"--secret-file", (folder_.path() / "daily.secret").string()};
}

std::string Answer::header(const std::string& name) const {
    // This map compares names by case, unlike httplib's own, so `name` must be spelt as the server
    // sent it. A missing header and an empty one both give an empty string.
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

namespace {
std::vector<std::string> serverArgs(const TestDatabase& database, const std::vector<std::string>& extra) {
    // Only the exact word `--verifiers` in `extra` holds back the default pair.
    std::vector<std::string> args = database.secretArgs();
    // Two verifiers, as on a small machine, unless the test asks for its own.
    if (std::find(extra.begin(), extra.end(), "--verifiers") == extra.end()) args.insert(args.end(), {"--verifiers", "2"});
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}
}  // namespace

TestServer::TestServer(const TestDatabase& database, const std::vector<std::string>& extra)
    : server_(database.address(), serverArgs(database, extra)) {}

Answer TestServer::request(const std::string& method, const std::string& path, const std::string& body, const std::string& key,
                             const std::multimap<std::string, std::string>& headers) const {
    // A new client for each call, so no connection or header is carried from one request to the
    // next.
    httplib::Client client("127.0.0.1", server_.port());
    client.set_read_timeout(kAnswerTimeout);
    // Leaves a compressed body as it came, so a test can look at the bytes; `body` is then not
    // valid JSON.
    client.set_decompress(false);
    httplib::Headers h(headers.begin(), headers.end());
    if (!key.empty()) h.emplace("Authorization", "Bearer " + key);
    // `body` is sent with POST and PUT only; the other methods ignore it.
    const auto send = [&]() -> httplib::Result {
        if (method == "GET") return client.Get(path, h);
        if (method == "HEAD") return client.Head(path, h);
        if (method == "POST") return client.Post(path, h, body, "application/json");
        if (method == "PUT") return client.Put(path, h, body, "application/json");
        if (method == "DELETE") return client.Delete(path, h);
        throw std::invalid_argument("no such method " + method);
    };
    const httplib::Result r = send();
    Answer a;
    if (!r) {
        // No reply at all, such as a refused connection or a timeout, gives -1, which no HTTP
        // status can be.
        a.status = -1;
        return a;
    }
    a.status = r->status;
    a.headers.insert(r->headers.begin(), r->headers.end());
    a.text = r->body;
    // With `false` a text that is not JSON gives a discarded value instead of an exception.
    a.body = nlohmann::json::parse(r->body, nullptr, false);
    return a;
}

Answer TestServer::get(const std::string& path, const std::string& key) const { return request("GET", path, "", key); }
Answer TestServer::post(const std::string& path, const std::string& body, const std::string& key) const {
    return request("POST", path, body, key);
}
Answer TestServer::put(const std::string& path, const std::string& body, const std::string& key) const {
    return request("PUT", path, body, key);
}
Answer TestServer::del(const std::string& path, const std::string& key) const { return request("DELETE", path, "", key); }

std::string rawExchange(int port, const std::string& bytes, std::chrono::milliseconds timeout) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            // A server may answer and close before it has taken all the bytes, so a failed send
            // still goes on to read. MSG_NOSIGNAL keeps the closed connection from killing the
            // program with SIGPIPE.
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        // One deadline for the whole answer: with 15 s, a chunk that arrives after 12 s leaves 3 s
        // for the rest.
        const auto until = std::chrono::steady_clock::now() + timeout;
        char chunk[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            answer.append(chunk, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

std::string newKey() { return server::toHex(server::randomBytes(32)); }

const std::vector<std::string>& recordedRuns() {
    // A static local is filled once even when threads call together; if a session throws, the next
    // call tries again.
    static const std::vector<std::string> runs = [] {
        // The bot's sessions, played side by side: each finishes two or three runs.
        std::vector<std::future<std::vector<std::string>>> sessions;
        for (const char* seed : {"3", "8", "21", "34", "55", "89", "144", "233", "377", "610", "987", "1597"})
            sessions.push_back(std::async(std::launch::async, [seed] {
                TempDir data, folder;
                const Session s = play(data, "", {"--autoplay-focused", "--seed", seed, "--frames", "16000", "--runs-out",
                                                  folder.path().string()});
                if (s.status != 0) throw std::runtime_error("the game's session failed: " + s.err);
                std::vector<std::string> texts;
                for (const std::string& name : folder.files()) texts.push_back(folder.read(name));
                return texts;
            }));
        std::vector<std::string> out;
        std::set<std::string> seen;
        // Collected in the order of the seeds, whichever session ends first, so the list's order
        // doesn't depend on timing. get() also rethrows a session's failure here.
        for (auto& session : sessions)
            for (const std::string& text : session.get())
                if (game::parseRunRecord(text).ticks < kShortRunTicks && seen.insert(text).second) out.push_back(text);
        return out;
    }();
    return runs;
}

std::string dailyRun(std::uint32_t seed, std::int64_t daily, double tiltG, const std::optional<std::string>& attempt) {
    game::RunRecord r;
    r.rules = std::string(game::rulesVersion());
    r.seed = seed;
    r.daily = daily;
    r.attempt = attempt;
    r.settings = game::dailySettings({});
    r.phase = 7;
    r.tilt.script = tiltG;
    // The length isn't known yet, so the first replay gets the longest allowed; the ticks and
    // result it ends with then become the record's own.
    r.ticks = game::kMaxRunTicks;
    const server::Replayed replayed = server::replayRun(r, 60);
    if (replayed.end != server::ReplayEnd::GameOver) throw std::runtime_error("an idle daily run did not end");
    r.ticks = replayed.ticks;
    r.claimed = replayed.result;
    return game::formatRunRecord(r);
}

// The text is parsed and written anew, so spacing is lost and keys come out sorted, even when
// `change` does nothing.
std::string edited(const std::string& record, const std::function<void(nlohmann::json&)>& change) {
    nlohmann::json j = nlohmann::json::parse(record);
    change(j);
    return j.dump();
}

}  // namespace gemwood::testing
