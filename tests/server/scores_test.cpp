// The scores service as the game and the world meet it: real gemwood-scores processes on
// free ports, over a real SQLite file and a real PostgreSQL database (the Postgres/ tests run
// inside pg_virtualenv), fed runs that the game's own sessions recorded.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <set>
#include <sstream>
#include <regex>
#include <thread>

#include "server/calendar.hpp"
#include "server/scores_support.hpp"

namespace gemwood::testing {
namespace {

using nlohmann::json;

game::RunRecord parsed(const std::string& record) { return game::parseRunRecord(record); }

// Every board a run could change: each difficulty's three scopes and today's daily run.
json boards(const TestServer& server) {
    json all = json::array();
    for (const char* difficulty : {"easy", "medium", "hard"})
        for (const char* scope : {"all", "week", "day"})
            all.push_back(server.get(std::string("/api/boards/") + difficulty + "?scope=" + scope).body);
    all.push_back(server.get("/api/boards/daily").body);
    return all;
}

// Every entry of a board, page after page of `limit`.
std::vector<json> wholeBoard(const TestServer& server, const std::string& board, int limit) {
    std::vector<json> entries;
    std::string next;
    for (int pages = 0; pages < 100; ++pages) {
        const Answer a = server.get(board + (board.find('?') == std::string::npos ? "?" : "&") + "limit=" + std::to_string(limit) +
                                    (next.empty() ? "" : "&cursor=" + next));
        EXPECT_EQ(a.status, 200) << a.text;
        for (const json& e : a.body["entries"]) entries.push_back(e);
        if (a.body["next"].is_null()) break;
        next = a.body["next"].get<std::string>();
    }
    return entries;
}

std::int64_t today() { return server::dailyNumberOf(server::dayOf(server::nowMs())); }

std::uint32_t dailySeed(const TestServer& server, std::int64_t day) {
    return server.get("/api/daily?day=" + std::to_string(day)).body["seed"].get<std::uint32_t>();
}

class ScoresService : public ::testing::TestWithParam<Backend> {
protected:
    TestDatabase db{GetParam()};
};

TEST_P(ScoresService, RunsAreRankedByTheirReplayOncePerPlayerAndPageByCursor) {
    const TestServer server(db);
    const auto& runs = recordedRuns();
    ASSERT_GE(runs.size(), 13u);
    constexpr std::size_t kPlayers = 12;
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < kPlayers; ++i) {
        keys.push_back(newKey());
        const Answer a = server.post("/api/runs", runs[i], keys.back());
        ASSERT_EQ(a.status, 200) << a.text;
        EXPECT_EQ(a.body["verified"], true);
        EXPECT_EQ(a.body["score"], parsed(runs[i]).claimed.score);
        EXPECT_EQ(a.body["best"], true);
        EXPECT_EQ(a.body["totals"]["all"], i + 1);
        EXPECT_EQ(a.body["ranks"]["all"], a.body["rank"]);
        EXPECT_EQ(a.body["ranks"]["day"], a.body["rank"]) << "every run so far is today's";
        EXPECT_TRUE(std::regex_match(a.body["name"].get<std::string>(), std::regex("[A-Z][a-z]+ [1-9][0-9]{3}")))
            << a.body["name"];
    }

    // A lower run of a player ranks under their best, which stays their one entry.
    std::size_t low = 0;
    for (std::size_t i = 1; i < kPlayers; ++i)
        if (parsed(runs[i]).claimed.score < parsed(runs[low]).claimed.score) low = i;
    const Answer again = server.post("/api/runs", runs[kPlayers], keys[low]);
    ASSERT_EQ(again.status, 200) << again.text;
    const bool better = parsed(runs[kPlayers]).claimed.score > parsed(runs[low]).claimed.score;
    EXPECT_EQ(again.body["best"], better);
    EXPECT_EQ(server.get("/api/players/me", keys[low]).body["runs"], 2);

    for (const char* scope : {"all", "week", "day"}) {
        SCOPED_TRACE(scope);
        const std::vector<json> board = wholeBoard(server, std::string("/api/boards/medium?scope=") + scope, 5);
        ASSERT_EQ(board.size(), kPlayers) << "one entry per player";
        std::set<std::string> names;
        for (std::size_t i = 0; i < board.size(); ++i) {
            EXPECT_EQ(board[i]["rank"], i + 1);
            if (i > 0) {
                EXPECT_GE(board[i - 1]["score"], board[i]["score"]);
            }
            names.insert(board[i]["name"].get<std::string>());
        }
        EXPECT_EQ(names.size(), kPlayers);
    }
    EXPECT_EQ(server.get("/api/boards/medium?limit=3").body["total"], kPlayers);
    EXPECT_EQ(server.get("/api/boards/hard").body["total"], 0);

    // Around the seventh: five above, the player marked, five below; at the top, only below.
    const std::vector<json> board = wholeBoard(server, "/api/boards/medium", 100);
    for (std::size_t k = 0; k < kPlayers; ++k) {
        const Answer me = server.get("/api/boards/medium/around-me", keys[k]);
        ASSERT_EQ(me.status, 200) << me.text;
        const json& entries = me.body["entries"];
        const auto mine = std::find_if(entries.begin(), entries.end(), [](const json& e) { return e.value("me", false); });
        ASSERT_NE(mine, entries.end());
        const std::size_t rank = (*mine)["rank"].get<std::size_t>();
        EXPECT_EQ(entries.size(), std::min(rank - 1, std::size_t{5}) + 1 + std::min(kPlayers - rank, std::size_t{5}));
        for (const json& e : entries) {
            EXPECT_EQ(e["name"], board[e["rank"].get<std::size_t>() - 1]["name"]);
            EXPECT_EQ(e["score"], board[e["rank"].get<std::size_t>() - 1]["score"]);
        }
    }
    EXPECT_EQ(server.get("/api/boards/easy/around-me", keys[0]).body["entries"].size(), 0u) << "no run on that board";
}

TEST_P(ScoresService, HostileRequestsAreRefusedWithTheirStatusAndChangeNoBoard) {
    const TestServer server(db);
    const auto& runs = recordedRuns();
    const std::string honest = newKey(), other = newKey(), doomed = newKey(), stranger = newKey();
    ASSERT_EQ(server.post("/api/runs", runs[0], honest).status, 200);
    ASSERT_EQ(server.post("/api/daily/start", json{{"day", today()}}.dump(), doomed).status, 200);
    ASSERT_EQ(server.del("/api/players/me", doomed).status, 200);
    const std::string honestName = server.get("/api/players/me", honest).body["name"];
    const json before = boards(server);

    std::string steered = runs[2];
    {
        game::RunRecord r = parsed(runs[2]);
        // One sensor step in the middle of the run, one input changed: the capture's short form.
        const auto at = std::find_if(r.inputs.begin() + static_cast<std::ptrdiff_t>(r.inputs.size() / 2), r.inputs.end(),
                                     [](std::uint8_t b) { return b < 0x80 && (b & 15) != 0; });
        ASSERT_NE(at, r.inputs.end());
        *at ^= 1;
        steered = game::formatRunRecord(r);
    }
    const std::string tenMegabytes(10 * 1024 * 1024, 'x');
    const std::uint32_t otherSeed = dailySeed(server, today()) ^ 1;
    const std::string chunked = "POST /api/runs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + other +
                                "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n";

    struct Case {
        std::string what;
        std::function<Answer()> send;
        int status;
        std::string error;
    };
    const std::vector<Case> cases{
        {"a claimed score one above the replay's",
         [&] { return server.post("/api/runs", edited(runs[1], [](json& j) { j["claim"]["score"] = j["claim"]["score"].get<int>() + 1; }), other); },
         422, "mismatch"},
        {"the same run twice", [&] { return server.post("/api/runs", runs[0], honest); }, 409, "duplicate"},
        {"the same run by another player", [&] { return server.post("/api/runs", runs[0], other); }, 409, "duplicate"},
        {"the same run with another claim", [&] { return server.post("/api/runs", edited(runs[0], [](json& j) { j["claim"]["gems"] = 0; }), other); },
         409, "duplicate"},
        {"a daily run on another seed", [&] { return server.post("/api/runs", dailyRun(otherSeed, today(), 0, {}), other); }, 400, "bad_request"},
        {"one edited input", [&] { return server.post("/api/runs", steered, other); }, 422, "mismatch"},
        {"another build's rules", [&] { return server.post("/api/runs", edited(runs[3], [](json& j) { j["rules"] = "0123456789abcdef"; }), other); },
         409, "rules"},
        {"a run past sixty minutes", [&] { return server.post("/api/runs", edited(runs[3], [](json& j) { j["ticks"] = 60 * 60 * 30 + 1; }), other); },
         422, "too_long"},
        {"a record with a field too many", [&] { return server.post("/api/runs", edited(runs[3], [](json& j) { j["score"] = 1; }), other); },
         400, "bad_request"},
        {"no record at all", [&] { return server.post("/api/runs", "[[[[[[[[[[1]]]]]]]]]]", other); }, 400, "bad_request"},
        {"a 10 MB body", [&] { return server.post("/api/runs", tenMegabytes, other); }, 413, "too_large"},
        {"a compressed body",
         [&] { return server.request("POST", "/api/runs", runs[3], other, {{"Content-Encoding", "gzip"}}); }, 415, "unsupported_encoding"},
        {"a body in chunks",
         [&] {
             const std::string raw = rawExchange(server.port(), chunked);
             Answer a;
             a.status = raw.starts_with("HTTP/1.1 ") ? std::stoi(raw.substr(9, 3)) : -1;
             a.body = json::parse(raw.substr(raw.find("\r\n\r\n") + 4), nullptr, false);
             return a;
         },
         411, "length_required"},
        {"no key", [&] { return server.post("/api/runs", runs[3]); }, 401, "bad_key"},
        {"a malformed key", [&] { return server.post("/api/runs", runs[3], std::string(64, 'Z')); }, 401, "bad_key"},
        {"a forged key", [&] { return server.get("/api/boards/medium/around-me", stranger); }, 401, "unknown_player"},
        {"a forged key naming itself", [&] { return server.put("/api/players/me", R"({"name": "Forger"})", stranger); }, 401, "unknown_player"},
        {"a deleted player's run", [&] { return server.post("/api/runs", runs[3], doomed); }, 401, "deleted_player"},
        {"a deleted player's daily run", [&] { return server.post("/api/daily/start", json{{"day", today()}}.dump(), doomed); }, 401,
         "deleted_player"},
        {"a deleted player's name", [&] { return server.put("/api/players/me", R"({"name": "Back Again"})", doomed); }, 401, "deleted_player"},
        {"a name of SQL", [&] { return server.put("/api/players/me", json{{"name", "x'); DROP TABLE players;--"}}.dump(), honest); }, 400, "bad_name"},
        {"a name of HTML", [&] { return server.put("/api/players/me", json{{"name", "<b>Fox</b>"}}.dump(), honest); }, 400, "bad_name"},
        {"a name with a control character", [&] { return server.put("/api/players/me", json{{"name", "Fox\x07" "Bell"}}.dump(), honest); }, 400, "bad_name"},
        {"a name with a right-to-left override",
         [&] { return server.put("/api/players/me", json{{"name", "Fox\u202exoF"}}.dump(), honest); }, 400, "bad_name"},
        {"a name of look-alike letters from another script",
         [&] { return server.put("/api/players/me", json{{"name", "F\u043ex"}}.dump(), honest); }, 400, "bad_name"},
        {"a name with an invisible character",
         [&] { return server.put("/api/players/me", json{{"name", "Fo\u200bx"}}.dump(), honest); }, 400, "bad_name"},
        {"a name with two spaces together", [&] { return server.put("/api/players/me", json{{"name", "Fox  Den"}}.dump(), honest); }, 400, "bad_name"},
        {"a name too short", [&] { return server.put("/api/players/me", json{{"name", "Fo"}}.dump(), honest); }, 400, "bad_name"},
        {"a name that is no text", [&] { return server.put("/api/players/me", json{{"name", 7}}.dump(), honest); }, 400, "bad_name"},
        {"another player's name in other letters",
         [&] {
             std::string taken = server.get("/api/players/me", other).body["name"];
             for (char& c : taken) c = c == 'o' ? '0' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return server.put("/api/players/me", json{{"name", taken}}.dump(), honest);
         },
         409, "name_taken"},
        {"a cursor the server never gave", [&] { return server.get("/api/boards/medium?cursor=1.2.3"); }, 400, "bad_request"},
        {"a page too long", [&] { return server.get("/api/boards/medium?limit=101"); }, 400, "bad_request"},
        {"a board that is none", [&] { return server.get("/api/boards/impossible"); }, 404, "not_found"},
        {"a scope that is none", [&] { return server.get("/api/boards/medium?scope=year"); }, 400, "bad_request"},
        {"a method the address does not take", [&] { return server.del("/api/runs", honest); }, 405, "method_not_allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = c.send();
        EXPECT_EQ(a.status, c.status) << a.text;
        EXPECT_EQ(a.body.value("error", ""), c.error) << a.text;
        EXPECT_FALSE(a.body.value("message", "").empty()) << "every refusal says why in a sentence";
    }
    EXPECT_EQ(boards(server), before);
    EXPECT_EQ(server.get("/api/players/me", honest).body["name"], honestName);

    // The runs that did not replay to their claims are kept, and replay again with a trace:
    // the claim one above shows the replay's score one below it.
    const Session listed = runProgram(GEMWOOD_SCORES_BINARY, {"rejected", "--database", db.address()});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::vector<json> rejected;
    std::istringstream listLines(listed.out);
    for (std::string line; std::getline(listLines, line);) rejected.push_back(json::parse(line));
    ASSERT_EQ(rejected.size(), 2u) << listed.out;
    const json& overClaimed = rejected.back();  // newest first
    EXPECT_EQ(overClaimed["reason"], "mismatch");
    const std::string trace = (db.folder().path() / "rejected.trace").string();
    const Session replayed = runProgram(GEMWOOD_SCORES_BINARY, {"replay", "--database", db.address(), "--run",
                                                                std::to_string(overClaimed["run"].get<int>()), "--trace", trace});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    const json answer = json::parse(replayed.out);
    EXPECT_EQ(answer["confirms"], false);
    EXPECT_EQ(answer["replay"], "game_over");
    EXPECT_EQ(answer["replayed"]["score"].get<int>() + 1, answer["claimed"]["score"].get<int>());
    EXPECT_GT(std::filesystem::file_size(trace), 0u);

    // The log has a line per request, with neither a key nor a whole address in it.
    const std::string log = server.out();
    for (const std::string& key : {honest, other, doomed, stranger}) EXPECT_EQ(log.find(key), std::string::npos);
    EXPECT_EQ(log.find("127.0.0.1\""), std::string::npos);
    std::istringstream lines(log.substr(log.find('\n') + 1));
    int requests = 0;
    for (std::string line; std::getline(lines, line); ++requests) {
        const json j = json::parse(line, nullptr, false);
        ASSERT_TRUE(j.is_object()) << line;
        EXPECT_TRUE(j.contains("status") && j.contains("time")) << line;
    }
    EXPECT_GE(requests, static_cast<int>(cases.size()));
}

TEST_P(ScoresService, TheDailyRunHasOneRankedAttemptAPlayerAndAWeekOfPractice) {
    const TestServer server(db);
    const std::int64_t day = today();
    const Answer daily = server.get("/api/daily");
    ASSERT_EQ(daily.status, 200) << daily.text;
    EXPECT_EQ(daily.body["day"], day);
    EXPECT_EQ(daily.body["settings"], json({{"difficulty", "medium"}, {"unlocked", 4}}));
    EXPECT_EQ(server.get("/api/daily?day=" + std::to_string(day - 7)).status, 200);
    for (const std::int64_t closed : {day - 8, day + 1, std::int64_t{0}})
        EXPECT_EQ(server.get("/api/daily?day=" + std::to_string(closed)).body["error"], "no_such_day") << closed;
    const std::uint32_t seed = daily.body["seed"];
    EXPECT_NE(dailySeed(server, day - 1), seed);

    const std::string first = newKey(), second = newKey();
    const Answer start = server.post("/api/daily/start", json{{"day", day}}.dump(), first);
    ASSERT_EQ(start.status, 200) << start.text;
    ASSERT_EQ(start.body["ranked"], true);
    const std::string attempt = start.body["attempt"];
    const Answer restart = server.post("/api/daily/start", json{{"day", day}}.dump(), first);
    EXPECT_EQ(restart.body, json({{"day", day}, {"ranked", false}})) << "quitting gives no second attempt";

    const Answer ranked = server.post("/api/runs", dailyRun(seed, day, 0, attempt), first);
    ASSERT_EQ(ranked.status, 200) << ranked.text;
    EXPECT_EQ(ranked.body["daily"], json({{"day", day}, {"ranked", true}, {"rank", 1}, {"of", 1}}));
    EXPECT_EQ(ranked.body["rank"], 1);

    struct Practice {
        std::string what;
        std::string key;
        std::string record;
    };
    const Answer secondStart = server.post("/api/daily/start", json{{"day", day}}.dump(), second);
    ASSERT_EQ(secondStart.body["ranked"], true);
    const std::vector<Practice> practice{
        {"a second run on the used attempt", first, dailyRun(seed, day, 0.05, attempt)},
        {"the same practice run again", first, dailyRun(seed, day, 0.05, attempt)},
        {"a run without an attempt", second, dailyRun(seed, day, -0.05, {})},
        {"a run on another player's attempt", second, dailyRun(seed, day, 0.1, attempt)},
        {"yesterday's daily", second, dailyRun(dailySeed(server, day - 1), day - 1, 0, {})},
    };
    for (const Practice& p : practice) {
        SCOPED_TRACE(p.what);
        const Answer a = server.post("/api/runs", p.record, p.key);
        ASSERT_EQ(a.status, 200) << a.text;
        EXPECT_EQ(a.body["verified"], true);
        EXPECT_EQ(a.body["daily"]["ranked"], false);
        EXPECT_FALSE(a.body.contains("rank"));
    }
    EXPECT_EQ(server.post("/api/runs", dailyRun(seed, day, 0, secondStart.body["attempt"]), second).body["error"], "duplicate")
        << "another player's ranked run as one's own ranked attempt";
    const Answer off = server.post("/api/runs", edited(dailyRun(seed, day, 0.2, {}), [](json& j) { j["settings"]["unlocked"] = 0; }), second);
    EXPECT_EQ(off.status, 400) << "a daily run on the player's own settings";

    const Answer board = server.get("/api/boards/daily");
    EXPECT_EQ(board.body["total"], 1);
    EXPECT_EQ(board.body["entries"][0]["score"], ranked.body["score"]);
    EXPECT_EQ(server.get("/api/boards/daily?day=" + std::to_string(day - 1)).body["total"], 0);
    EXPECT_EQ(server.get("/api/boards/medium").body["total"], 0) << "a daily run is on its day's board alone";
    EXPECT_EQ(server.get("/api/boards/daily/around-me", first).body["entries"][0]["me"], true);
    EXPECT_EQ(server.get("/api/boards/daily?day=" + std::to_string(day + 1)).body["error"], "no_such_day");
}

TEST_P(ScoresService, PlayersRenameUniquelyAndDeleteEverything) {
    const TestServer server(db);
    const auto& runs = recordedRuns();
    const std::string fern = newKey(), rival = newKey();
    ASSERT_EQ(server.post("/api/runs", runs[0], fern).status, 200);
    ASSERT_EQ(server.post("/api/runs", runs[1], rival).status, 200);

    EXPECT_EQ(server.put("/api/players/me", R"({"name": "Fern Hollow"})", fern).body, json({{"name", "Fern Hollow"}}));
    EXPECT_EQ(server.get("/api/players/me", fern).body, json({{"name", "Fern Hollow"}, {"runs", 1}}));
    for (const char* lookalike : {"fern hollow", "FERN HOLL0W", "Fern Ho1low", "Fern HoIIow"})
        EXPECT_EQ(server.put("/api/players/me", json{{"name", lookalike}}.dump(), rival).status, 409) << lookalike;
    EXPECT_EQ(server.put("/api/players/me", R"({"name": "fern hollow"})", fern).status, 200) << "one's own name in other letters";
    const std::vector<json> named = wholeBoard(server, "/api/boards/medium", 100);
    EXPECT_TRUE(std::any_of(named.begin(), named.end(), [](const json& e) { return e["name"] == "fern hollow"; }));

    ASSERT_EQ(server.del("/api/players/me", fern).body, json({{"deleted", true}}));
    for (const char* scope : {"all", "week", "day"}) {
        const Answer board = server.get(std::string("/api/boards/medium?scope=") + scope);
        EXPECT_EQ(board.body["total"], 1) << scope;
        EXPECT_NE(board.body["entries"][0]["name"], "fern hollow") << scope;
    }
    EXPECT_EQ(server.get("/api/players/me", fern).body["error"], "deleted_player");
    EXPECT_EQ(server.post("/api/runs", runs[2], fern).body["error"], "deleted_player") << "a deleted key never registers again";
    EXPECT_EQ(server.put("/api/players/me", R"({"name": "Fern Hollow"})", rival).status, 200) << "the name is free again";
    EXPECT_EQ(server.post("/api/runs", runs[0], rival).status, 200) << "the deleted player's runs are gone with them";
}

TEST_P(ScoresService, RequestLimitsHoldForAPlayerAndAnAddressAcrossServers) {
    // Behind a proxy that names each client, so a player's own limit shows apart from the
    // address's.
    const std::vector<std::string> limited{"--rate-limit", "5", "--trusted-proxy", "127.0.0.1"};
    const TestServer first(db, limited), second(db, limited);
    const std::string key = newKey();
    const auto from = [](const std::string& address) { return std::multimap<std::string, std::string>{{"X-Forwarded-For", address}}; };
    for (int i = 0; i < 5; ++i) {
        const TestServer& server = i % 2 ? second : first;
        EXPECT_EQ(server.request("GET", "/api/daily", "", key, from("203.0.113." + std::to_string(i))).status, 200) << i;
    }
    const Answer over = second.request("GET", "/api/daily", "", key, from("198.51.100.7"));
    EXPECT_EQ(over.status, 429) << "the player's sixth request in the minute, on another server from another address";
    EXPECT_EQ(over.body["error"], "rate_limited");
    const int wait = std::stoi(over.header("Retry-After"));
    EXPECT_TRUE(wait >= 1 && wait <= 60) << wait;

    for (int i = 0; i < 5; ++i) EXPECT_EQ(first.request("GET", "/api/daily", "", "", from("192.0.2.9")).status, 200) << i;
    EXPECT_EQ(second.request("GET", "/api/daily", "", "", from("192.0.2.9")).status, 429) << "the address's sixth";
    EXPECT_EQ(second.request("GET", "/api/daily", "", "", from("192.0.2.10")).status, 200) << "another address";
    EXPECT_EQ(first.get("/api/health").status, 200) << "a health check is not counted";
}

TEST_P(ScoresService, TwoServersShareBoardsAndDailyAttempts) {
    const TestServer a(db), b(db);
    const auto& runs = recordedRuns();
    const std::string one = newKey(), two = newKey();
    const Answer first = a.post("/api/runs", runs[0], one);
    ASSERT_EQ(first.status, 200) << first.text;
    const Answer second = b.post("/api/runs", runs[1], two);
    ASSERT_EQ(second.status, 200) << second.text;
    EXPECT_EQ(second.body["totals"]["all"], 2) << "the second server ranks among the first's runs";
    EXPECT_EQ(b.post("/api/runs", runs[0], two).body["error"], "duplicate") << "each server knows the other's runs";
    EXPECT_EQ(a.get("/api/boards/medium").body, b.get("/api/boards/medium").body);

    ASSERT_EQ(b.put("/api/players/me", R"({"name": "Shared Name"})", one).status, 200);
    EXPECT_EQ(a.get("/api/boards/medium/around-me", one).body["entries"].size(), 2u);
    const json entries = a.get("/api/boards/medium").body["entries"];
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const json& e) { return e["name"] == "Shared Name"; }));

    EXPECT_EQ(a.get("/api/daily").body, b.get("/api/daily").body) << "one seed for every server";
    EXPECT_EQ(a.post("/api/daily/start", json{{"day", today()}}.dump(), two).body["ranked"], true);
    EXPECT_EQ(b.post("/api/daily/start", json{{"day", today()}}.dump(), two).body["ranked"], false);
}

TEST_P(ScoresService, TheFirstStartMakesWhatItNeedsAndRefusesAnUnsafeSecret) {
    if (GetParam() == Backend::Postgres) {
        const Session s = runProgram(GEMWOOD_SCORES_BINARY, {"--database", db.address(), "--port", "0"});
        EXPECT_EQ(s.status, 1);
        EXPECT_NE(s.err.find("--secret-file FILE or set GEMWOOD_DAILY_SECRET"), std::string::npos) << s.err;
    } else {
        std::uint32_t seed = 0;
        {
            const TestServer server(db);
            seed = server.get("/api/daily").body["seed"];
        }
        struct stat st {};
        ASSERT_EQ(::stat((db.address() + ".secret").c_str(), &st), 0) << "a secret beside the database";
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const TestServer again(db);
        EXPECT_EQ(again.get("/api/daily").body["seed"], seed) << "the same secret at the next start";
    }
    db.folder().write("open.secret", "a secret that anyone on the machine can read\n");
    ::chmod((db.folder().path() / "open.secret").c_str(), 0644);
    const Session open = runProgram(GEMWOOD_SCORES_BINARY, {"--database", db.address(), "--port", "0", "--secret-file",
                                                            (db.folder().path() / "open.secret").string()});
    EXPECT_EQ(open.status, 1);
    EXPECT_NE(open.err.find("chmod 600"), std::string::npos) << open.err;
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ScoresService, ::testing::Values(Backend::Sqlite));
INSTANTIATE_TEST_SUITE_P(Postgres, ScoresService, ::testing::Values(Backend::Postgres));

TEST(ScoresConnections, ARequestSentAByteASecondIsCutOffWhileOthersAreServed) {
    const TestDatabase db(Backend::Sqlite);
    const TestServer server(db);
    const std::string request = "POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}";
    auto slow = std::async(std::launch::async, [&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(server.port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return std::size_t{0};
        std::size_t sent = 0;
        for (; sent < request.size(); ++sent) {
            if (::send(fd, &request[sent], 1, MSG_NOSIGNAL) != 1) break;
            pollfd p{fd, POLLIN, 0};
            // A second between bytes; the server's closing shows as the socket turning readable.
            if (::poll(&p, 1, 1000) > 0) {
                char c = 0;
                if (::recv(fd, &c, 1, 0) <= 0) break;
            }
        }
        ::close(fd);
        return sent;
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(server.get("/api/health").status, 200) << "a slow client holds no one else up";
    const std::size_t sent = slow.get();
    EXPECT_LT(sent, request.size()) << "the connection was closed before the request could be read whole";
    EXPECT_GE(sent, 5u);
    EXPECT_NE(server.out().find(R"("error":"slow_request")"), std::string::npos) << server.out();
}

TEST(ScoresConnections, AFullVerificationQueueAnswersBusy) {
    const TestDatabase db(Backend::Sqlite);
    const TestServer server(db, {"--verifiers", "1", "--queue", "1"});
    std::vector<std::string> runs = recordedRuns();
    // The longest runs, so that the queue is still full while the others arrive.
    std::sort(runs.begin(), runs.end(), [](const std::string& x, const std::string& y) { return parsed(x).ticks > parsed(y).ticks; });
    std::vector<std::future<Answer>> answers;
    for (std::size_t i = 0; i < 10; ++i)
        answers.push_back(std::async(std::launch::async, [&, i] { return server.post("/api/runs", runs[i], newKey()); }));
    int ranked = 0, busy = 0;
    for (auto& f : answers) {
        const Answer a = f.get();
        if (a.status == 200) ++ranked;
        if (a.status == 503) {
            ++busy;
            EXPECT_EQ(a.body["error"], "busy");
            EXPECT_GE(std::stoi(a.header("Retry-After")), 1);
        }
        EXPECT_TRUE(a.status == 200 || a.status == 503) << a.text;
    }
    EXPECT_GE(ranked, 1);
    EXPECT_GE(busy, 1);
    EXPECT_EQ(server.get("/api/boards/medium").body["total"], ranked) << "only what was verified is on the board";
}

TEST(ScoresSite, TheBrowserBuildIsServedBesideTheApiAndNothingOutsideItsFolder) {
    namespace fs = std::filesystem;
    const TestDatabase db(Backend::Sqlite);
    const TempDir site, outside;
    site.write("index.html", "<!doctype html><title>Gemwood</title>");
    site.write("gemwood.js", "plain js");
    site.write("gemwood.js.gz", "gzipped js");
    site.write("stale.js", "rebuilt");
    site.write("stale.js.gz", "left over");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(site.path() / "gemwood.js", now - std::chrono::hours(1));
    fs::last_write_time(site.path() / "stale.js.gz", now - std::chrono::hours(2));
    fs::create_directories(site.path() / "icons");
    site.write("icons/icon-192.png", "png");
    fs::create_directories(site.path() / "help");
    site.write("help/index.html", "help page");
    outside.write("secret.txt", "not for the web");
    fs::create_symlink(outside.path() / "secret.txt", site.path() / "link.txt");
    fs::create_symlink(outside.path(), site.path() / "out");
    const TestServer server(db, {"--web", site.path().string()});

    struct Case {
        std::string path;
        std::multimap<std::string, std::string> headers;
        int status;
        std::string body;
        std::string type;
        std::string encoding;
    };
    const std::multimap<std::string, std::string> gzip{{"Accept-Encoding", "br, gzip;q=0.8"}};
    const std::vector<Case> cases{
        {"/", {}, 200, "<!doctype html><title>Gemwood</title>", "text/html; charset=utf-8", ""},
        {"/gemwood.js", gzip, 200, "gzipped js", "text/javascript; charset=utf-8", "gzip"},
        {"/gemwood.js", {{"Accept-Encoding", "gzip;q=0"}}, 200, "plain js", "text/javascript; charset=utf-8", ""},
        {"/gemwood.js", {}, 200, "plain js", "text/javascript; charset=utf-8", ""},
        {"/stale.js", gzip, 200, "rebuilt", "text/javascript; charset=utf-8", ""},
        {"/icons/icon-192.png", {}, 200, "png", "image/png", ""},
        {"/icons/", {}, 404, "not found\n", "", ""},
        {"/help/", {}, 200, "help page", "text/html; charset=utf-8", ""},
        {"/missing.js", {}, 404, "not found\n", "", ""},
        {"/link.txt", {}, 404, "not found\n", "", ""},
        {"/out/secret.txt", {}, 404, "not found\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Answer a = server.request("GET", c.path, "", "", c.headers);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.text, c.body);
        if (!c.type.empty()) {
            EXPECT_EQ(a.header("Content-Type"), c.type);
        }
        EXPECT_EQ(a.header("Content-Encoding"), c.encoding);
    }
    EXPECT_EQ(server.get("/gemwood.js").header("Vary"), "Accept-Encoding");
    EXPECT_EQ(server.get("/stale.js").header("Vary"), "") << "no copy to choose between";
    EXPECT_EQ(server.get("/gemwood.js").header("Cache-Control"), "no-cache") << "the service worker revalidates";
    EXPECT_EQ(server.get("/gemwood.js").header("X-Content-Type-Options"), "nosniff");

    const Answer first = server.request("GET", "/gemwood.js", "", "", gzip);
    const std::string tag = first.header("ETag");
    EXPECT_FALSE(tag.empty());
    EXPECT_NE(tag, server.get("/gemwood.js").header("ETag")) << "each copy has its own tag";
    std::multimap<std::string, std::string> revalidate = gzip;
    revalidate.emplace("If-None-Match", "\"other\", " + tag);
    const Answer again = server.request("GET", "/gemwood.js", "", "", revalidate);
    EXPECT_EQ(again.status, 304);
    EXPECT_EQ(again.text, "");
    const Answer head = server.request("HEAD", "/gemwood.js", "", "");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), "8");
    EXPECT_EQ(head.text, "");
    const Answer moved = server.get("/help");
    EXPECT_EQ(moved.status, 301);
    EXPECT_EQ(moved.header("Location"), "/help/");
    const Answer posted = server.post("/index.html", "{}");
    EXPECT_EQ(posted.status, 405);
    EXPECT_EQ(posted.header("Allow"), "GET, HEAD");

    // Paths written by hand, past any client's tidying: none leads out of the folder.
    const std::string secret = outside.path().filename().string() + "/secret.txt";
    for (const std::string& path : std::vector<std::string>{"/../" + secret, "/%2e%2e/" + secret, "/icons/..%2f..%2f" + secret, "/icons/%2e%2e%2f%2e%2e%2f" + secret,
                                    "//" + outside.path().string().substr(1) + "/secret.txt", "/icons%00.png", "/icons\\..\\index.html"}) {
        const std::string raw = rawExchange(server.port(), "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(raw.starts_with("HTTP/1.1 404") || raw.starts_with("HTTP/1.1 400")) << path << ": " << raw.substr(0, 40);
        EXPECT_EQ(raw.find("not for the web"), std::string::npos) << path;
    }

    EXPECT_EQ(server.get("/api/health").body["ok"], true);
    EXPECT_EQ(server.get("/api/nothing").body["error"], "not_found");
}

}  // namespace
}  // namespace gemwood::testing
