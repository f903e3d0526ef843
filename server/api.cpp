/*
 * Turns one HTTP request into one reply for the scores service, with replies outside /api handed
 * to a static file server when there is one. A request is matched against a fixed route table and
 * counted against the limits, then its handler checks the input, calls the store or the verifier
 * and builds a JSON body. Every check that fails throws a Refusal, which unwinds to the dispatcher
 * and becomes the error reply there, so handlers contain only the path that succeeds. State for
 * one request travels in a Call, and what outlasts a request is kept by the store. A submitted run
 * takes the longest path: it is parsed, tied to a player, replayed by the verifier and only then
 * recorded.
 */
#include "server/api.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "engine/printable.hpp"
#include "server/crypto.hpp"
#include "server/names.hpp"
#include "server/replay.hpp"

namespace gemwood::server {
namespace {

using Json = nlohmann::ordered_json;

// A well-formed Authorization header is therefore exactly 71 characters: 7 of "Bearer " and 64
// digits, which decode to a 32-byte key.
constexpr std::size_t kKeyHexDigits = 64;
constexpr std::string_view kBearer = "Bearer ";
constexpr std::int64_t kDefaultPage = 100;
// The refusal text in board() spells this limit out as 100, so the two have to change together.
constexpr std::int64_t kMaxPage = 100;
constexpr std::int64_t kNeighbours = 5;
constexpr std::int64_t kUnavailableRetrySeconds = 5;
constexpr std::size_t kAttemptBytes = 16;
// Bodies other than a run's hold one small object.
constexpr int kMaxSmallBodyDepth = 1;

// A refusal, thrown from anywhere in a call and answered as {"error", "message"}.
struct Refusal {
    int status;
    std::string error;
    std::string message;
    std::optional<std::int64_t> retryAfterSeconds;
};

// Being noreturn, it lets callers dereference an optional right after the check that refuses an
// empty one. Refusal does not derive from std::exception, so the handlers for JSON and record
// errors around a parse let it pass on to handle().
[[noreturn]] void refuse(int status, std::string error, std::string message, std::optional<std::int64_t> retryAfter = {}) {
    throw Refusal{status, std::move(error), std::move(message), retryAfter};
}

HttpReply json(const Json& body, int status = 200) {
    HttpReply r;
    r.status = status;
    // The replace handler swaps invalid UTF-8 for a replacement character where the default would
    // throw. Refusal messages can echo text from the request, and handle() builds refusal replies
    // inside its catch blocks, where a second exception would escape it.
    r.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    r.headers = {{"Cache-Control", "no-store"}};
    return r;
}

// The code goes both into the body and into the reply's own error field. Retry-After is appended
// after json() has set the header list, because json() assigns that list whole.
HttpReply refusalReply(const Refusal& refusal) {
    HttpReply r = json(Json{{"error", refusal.error}, {"message", refusal.message}}, refusal.status);
    if (refusal.retryAfterSeconds) r.headers.emplace_back("Retry-After", std::to_string(*refusal.retryAfterSeconds));
    r.error = refusal.error;
    return r;
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    // Eighteen digits always fit in 64 signed bits, so the conversion below cannot overflow and
    // its result needs no check. A sign, a space or a nineteenth digit gives nullopt, while
    // leading zeros pass: "007" is 7.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::int64_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

// A JSON object of plain fields, nested no deeper than that; a 400 for anything else.
Json smallObject(const std::string& body) {
    Json j;
    try {
        // The parser reports depth 0 for the outer object and 1 for its fields, so {"day":3}
        // passes, while the inner field of {"day":{"x":1}} reports 2 and stops the parse at once,
        // before a deep body can be built up.
        j = Json::parse(body, [](int depth, Json::parse_event_t, Json&) {
            if (depth > kMaxSmallBodyDepth) throw Refusal{400, "bad_request", "The body is nested too deeply.", {}};
            return true;
        });
    } catch (const Json::exception&) {
        refuse(400, "bad_request", "The body is not JSON.");
    }
    if (!j.is_object()) refuse(400, "bad_request", "The body is not a JSON object.");
    return j;
}

// The hash of the request's player key, as the database keeps it; the key itself goes no
// further than this.
std::optional<std::string> keyHashOf(const HttpRequest& request) {
    const std::string& header = request.authorization;
    // The scheme is compared with its case and single space as written, and the length must match
    // exactly. A missing or malformed key is no error yet: the call carries nullopt, and only
    // handlers that need a key refuse it.
    if (!header.starts_with(kBearer) || header.size() != kBearer.size() + kKeyHexDigits) return std::nullopt;
    const auto key = fromHex(std::string_view(header).substr(kBearer.size()));
    if (!key) return std::nullopt;
    // The digest is taken over the decoded bytes, not over the hexadecimal text.
    return toHex(sha256(*key));
}

// The same for the same run, whoever sends it and whatever they claim of it: a digest of
// the record without its claim, its daily number and its attempt.
std::string fingerprintOf(const game::RunRecord& record) {
    // Works on a copy, since the caller still needs the claim, the daily number and the attempt.
    // Any field left in the copy takes part in the digest, so a new field that does not change the
    // run itself has to be cleared here too, or one run could be sent twice under two
    // fingerprints.
    game::RunRecord run = record;
    run.claimed = {};
    run.daily.reset();
    run.attempt.reset();
    return toHex(sha256(game::formatRunRecord(run)));
}

// Both ends are included, and day 1 is the first there is: when today is 3, days 1 to 3 pass and 0
// does not, although 0 is within the window of days.
bool practisable(std::int64_t daily, std::int64_t today) {
    return daily >= 1 && daily <= today && daily >= today - kPractisableDays;
}

std::string_view scopeName(Scope scope) {
    for (const ScopeRow& row : kScopes)
        if (row.scope == scope) return row.name;
    // Reached only for a scope without a row in the table, which then gets the first row's name.
    return kScopes[0].name;
}

Json entriesJson(const std::vector<BoardEntry>& entries, bool markMe) {
    Json out = Json::array();
    for (const BoardEntry& e : entries) {
        Json row{{"rank", e.rank}, {"name", e.name}, {"score", e.score}, {"gems", e.gems}, {"combo", e.combo}, {"ms", e.ms}};
        // The field is written only when true, so a client must read its absence as false. The
        // plain board passes markMe as false and never has it.
        if (markMe && e.me) row["me"] = true;
        out.push_back(std::move(row));
    }
    return out;
}

std::string_view rejectionReason(const Replayed& replayed) {
    switch (replayed.end) {
    case ReplayEnd::OutOfTime: return "out_of_time";
    case ReplayEnd::NoGameOver: return "no_game_over";
    case ReplayEnd::GameOver: break;
    }
    // A replay that did reach its game over gets here when its result still failed to confirm the
    // record.
    return "mismatch";
}

}  // namespace

// One request as the handlers see it.
struct ScoresApi::Call {
    // The request is held by reference and the segments are views into its path, so a Call must
    // not outlive the request it was made from.
    const HttpRequest& request;
    UnixMs now;
    std::string client;                   // the address the request came from
    std::vector<std::string_view> segments;  // the path's, those a route's '*' matched among them
    std::optional<std::string> keyHash;   // of a well-formed key, if one came
    std::optional<std::int64_t> player;   // for the log
};

struct ScoresApi::Route {
    std::string_view method;
    std::string_view pattern;  // '*' matches one segment
    Handler handler;
    bool counted;  // toward the request limits (a health check is not)
};

namespace {
// A path's segments after its first '/', as views into it.
std::vector<std::string_view> segmentsOf(std::string_view path) {
    // The result has at least one segment, and empty ones are kept: "/api/boards/easy" gives
    // "api", "boards", "easy", while "/api/health/" ends in an empty segment and so does not match
    // the health route.
    std::vector<std::string_view> out;
    path.remove_prefix(std::min<std::size_t>(1, path.size()));
    for (;;) {
        const std::size_t slash = path.find('/');
        out.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) return out;
        path.remove_prefix(slash + 1);
    }
}

// Whether a route's pattern matches the segments; its '*' matches any one segment.
bool matches(std::string_view pattern, const std::vector<std::string_view>& segments) {
    pattern.remove_prefix(1);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::size_t slash = pattern.find('/');
        const std::string_view part = pattern.substr(0, slash);
        if (part != "*" && part != segments[i]) return false;
        if (slash == std::string_view::npos) return i + 1 == segments.size();
        pattern.remove_prefix(slash + 1);
    }
    return false;
}
}  // namespace

// The store and the verifier are kept by reference and `web` by pointer, so all three must outlive
// this object. A null `web` makes paths outside /api answer 404.
ScoresApi::ScoresApi(ScoreStore& store, Verifier& verifier, DailySeeds seeds, std::string addressSecret, ApiOptions options,
                     const StaticFiles* web)
    : store_(store), verifier_(verifier), seeds_(std::move(seeds)), addressSecret_(std::move(addressSecret)),
      options_(std::move(options)), web_(web) {}

HttpReply ScoresApi::handle(const HttpRequest& request) {
    static constexpr std::array kRoutes{
        Route{"GET", "/api/health", &ScoresApi::health, false},
        Route{"GET", "/api/daily", &ScoresApi::daily, true},
        Route{"POST", "/api/daily/start", &ScoresApi::startDaily, true},
        Route{"POST", "/api/runs", &ScoresApi::submitRun, true},
        Route{"GET", "/api/players/me", &ScoresApi::showPlayer, true},
        Route{"PUT", "/api/players/me", &ScoresApi::renamePlayer, true},
        Route{"DELETE", "/api/players/me", &ScoresApi::deletePlayer, true},
        Route{"GET", "/api/boards/*", &ScoresApi::board, true},
        Route{"GET", "/api/boards/*/around-me", &ScoresApi::aroundMe, true},
    };

    // The time is read once, so every check that derives today's number from the call agrees even
    // if midnight passes meanwhile. The client starts as the connection's peer and changes only
    // under the condition below.
    Call call{request, nowMs(), request.peer, segmentsOf(request.path), keyHashOf(request), {}};
    if (!options_.trustedProxy.empty() && request.peer == options_.trustedProxy && !request.forwardedFor.empty()) {
        // The proxy's own entry is the last: anything before it the client may have written.
        std::string last = request.forwardedFor.substr(request.forwardedFor.rfind(',') + 1);
        std::erase_if(last, [](char c) { return c == ' ' || c == '\t'; });
        // Without a comma rfind gives npos, and adding 1 wraps to 0, so a lone entry is taken
        // whole. An entry that does not read as an address is dropped and the peer stays the
        // client.
        if (addressPrefix(last, 32, 128) != "unknown") call.client = last;
    }
    HttpReply reply;
    try {
        // "/api" itself goes to the routes, where it matches none and gets a JSON 404 instead of
        // being looked up among the static files. Static paths are not counted toward the limits.
        if (!request.path.starts_with("/api/") && request.path != "/api") {
            if (!web_) refuse(404, "not_found", "There is nothing at this address.");
            reply = web_->serve(request);
        } else {
            const Route* route = nullptr;
            bool pathKnown = false;
            for (const Route& r : kRoutes) {
                if (!matches(r.pattern, call.segments)) continue;
                // Remembering that the path matched under some other method is what separates a
                // 405 from a 404. The loop goes on after a match because one path can have several
                // rows, as /api/players/me has.
                pathKnown = true;
                if (r.method == request.method || (r.method == "GET" && request.method == "HEAD")) route = &r;
            }
            if (!route && pathKnown) refuse(405, "method_not_allowed", "This address does not take " + request.method + ".");
            if (!route) refuse(404, "not_found", "There is nothing at this address.");
            // Counting comes before the handler, so requests that the handler goes on to refuse
            // use up the limit as well.
            if (route->counted) countRequest(call);
            reply = (this->*(route->handler))(call);
        }
    } catch (const Refusal& refusal) {
        reply = refusalReply(refusal);
    } catch (const DatabaseError& e) {
        // These two kinds of failure are answered as passing, with a 503 and a time to retry;
        // other database failures become a plain 500. The exception's text goes to stderr only.
        const bool lost = e.failure() == Failure::Unavailable || e.failure() == Failure::Retry;
        std::fprintf(stderr, "gemwood-scores: %s %s: %s\n", request.method.c_str(), engine::printable(request.path).c_str(),
                     engine::printable(e.what()).c_str());
        reply = refusalReply(lost ? Refusal{503, "unavailable", "The scores are out of reach for a moment: try again soon.",
                                            kUnavailableRetrySeconds}
                                  : Refusal{500, "server_error", "The server failed on this request.", {}});
    } catch (const std::exception& e) {
        // The operator's to read, never the client's.
        std::fprintf(stderr, "gemwood-scores: %s %s: %s\n", request.method.c_str(), engine::printable(request.path).c_str(),
                     engine::printable(e.what()).c_str());
        reply = refusalReply(Refusal{500, "server_error", "The server failed on this request.", {}});
    }
    // Set after the try block so that refusals and failures carry them too. The player is empty
    // when the call ended before one was looked up.
    reply.player = call.player;
    reply.client = call.client;
    return reply;
}

void ScoresApi::countRequest(Call& call) {
    if (options_.requestsPerMinute <= 0) return;
    // Counted under a keyed digest of the client's address (its /64 for IPv6, where one
    // device holds many), so the database never holds an address.
    std::vector<std::string> who{"a:" + toHex(hmacSha256(addressSecret_, addressPrefix(call.client, 32, 64)))};
    if (call.keyHash) who.push_back("p:" + *call.keyHash);
    if (const auto wait = store_.countRequest(who, call.now, options_.requestsPerMinute))
        refuse(429, "rate_limited",
               "More than " + std::to_string(options_.requestsPerMinute) + " requests came in a minute: wait a little.", *wait);
}

// The reference points into the call and is good only as long as the call is.
const std::string& ScoresApi::keyHash(const Call& call) {
    if (!call.keyHash) refuse(401, "bad_key", "Send the player's key as \"Authorization: Bearer\" and 64 hexadecimal digits.");
    return *call.keyHash;
}

Player ScoresApi::knownPlayer(Call& call) {
    const auto player = store_.findPlayer(keyHash(call));
    if (!player) refuse(401, "unknown_player", "This key belongs to no player.");
    // Noted before the deleted check, so the log can name the player even when the call is
    // refused. playerOrNew keeps the same order.
    call.player = player->id;
    if (player->deleted) refuse(401, "deleted_player", "This player was deleted: a new key makes a new player.");
    return *player;
}

Player ScoresApi::playerOrNew(Call& call) {
    const Player player = store_.findOrRegister(keyHash(call), call.now);
    call.player = player.id;
    if (player.deleted) refuse(401, "deleted_player", "This player was deleted: a new key makes a new player.");
    return player;
}

HttpReply ScoresApi::health(Call&) {
    const bool up = store_.reachable();
    // An unreachable store still gets a full JSON body, with "ok" false, and the 503 status tells
    // the same to a probe that reads no body.
    return json(Json{{"ok", up}, {"rules", game::rulesVersion()}}, up ? 200 : 503);
}

HttpReply ScoresApi::daily(Call& call) {
    const std::int64_t today = dailyNumberOf(dayOf(call.now));
    std::int64_t day = today;
    if (const auto asked = call.request.queryValue("day")) {
        const auto n = wholeNumber(*asked);
        if (!n) refuse(400, "bad_request", "The day is not a whole number.");
        day = *n;
    }
    if (!practisable(day, today)) refuse(404, "no_such_day", "That daily run is not open: it is today's or one of the seven days before.");
    const game::RunSettings settings = game::dailySettings({});
    return json(Json{{"day", day},
                     {"date", dateText(dayOfDaily(day))},
                     {"seed", seeds_.seedOf(day)},
                     {"settings", {{"difficulty", settings.difficulty->name}, {"unlocked", settings.unlocked}}}});
}

HttpReply ScoresApi::startDaily(Call& call) {
    const Json body = smallObject(call.request.body);
    const auto day = body.find("day");
    // Only a non-negative integer counts as unsigned here, so -1, 3.0 and "3" are all refused.
    if (day == body.end() || !day->is_number_unsigned()) refuse(400, "bad_request", "The body's \"day\" is not a daily run's number.");
    const std::int64_t today = dailyNumberOf(dayOf(call.now));
    // Clamping before the cast keeps a huge number from turning negative: 2^63 becomes INT64_MAX,
    // which is later than today and gets the 404 below.
    const auto n = static_cast<std::int64_t>(std::min<std::uint64_t>(day->get<std::uint64_t>(), INT64_MAX));
    if (!practisable(n, today)) refuse(404, "no_such_day", "That daily run is not open: it is today's or one of the seven days before.");
    // Only now may a player be registered, so a malformed body or a closed day leaves no new
    // player behind.
    const Player player = playerOrNew(call);
    if (n == today) {
        // The store decides whether the player gets a ranked attempt. The answer carries the
        // attempt it returns, which need not be taken to be the random one offered here. With none
        // returned, or for an earlier day, the run is practice.
        if (const auto attempt = store_.startDailyAttempt(player.id, n, toHex(randomBytes(kAttemptBytes)), call.now))
            return json(Json{{"day", n}, {"ranked", true}, {"attempt", *attempt}});
    }
    return json(Json{{"day", n}, {"ranked", false}});
}

HttpReply ScoresApi::submitRun(Call& call) {
    keyHash(call);  // no key, no run: refused before any of the record is read
    // The rules and the length come first: a record of a newer game may hold fields this
    // server cannot read, and its answer must still be "update the game".
    {
        Json j;
        try {
            j = Json::parse(call.request.body, [](int depth, Json::parse_event_t, Json&) {
                if (depth > 4) throw Refusal{400, "bad_request", "The run is nested too deeply.", {}};
                return true;
            });
        } catch (const Json::exception&) {
            refuse(400, "bad_request", "The run is not JSON.");
        }
        // This first look passes over missing fields and fields of the wrong type, leaving them to
        // parseRunRecord, which is why the rules are compared once more on the parsed record.
        if (j.is_object()) {
            const auto rules = j.find("rules");
            if (rules != j.end() && rules->is_string() && rules->get<std::string>() != game::rulesVersion())
                refuse(409, "rules", "This run was played by another version of the game: update the game.");
            const auto ticks = j.find("ticks");
            if (ticks != j.end() && ticks->is_number_unsigned() && ticks->get<std::uint64_t>() > game::kMaxRunTicks)
                refuse(422, "too_long", "The run is longer than 60 minutes of game time, more than this server replays.");
        }
    }
    game::RunRecord record;
    try {
        record = game::parseRunRecord(call.request.body);
    } catch (const game::RunRecordError& e) {
        refuse(400, "bad_request", e.what());
    }
    if (record.rules != game::rulesVersion())
        refuse(409, "rules", "This run was played by another version of the game: update the game.");

    const Player player = playerOrNew(call);
    const auto difficulty = difficultyBoardsNamed(record.settings.difficulty->name);
    if (!difficulty) refuse(400, "bad_request", "The run's difficulty has no board.");
    if (record.daily) {
        const std::int64_t today = dailyNumberOf(dayOf(call.now));
        if (!practisable(*record.daily, today))
            refuse(400, "bad_request", "The run is of daily run " + std::to_string(*record.daily) + ", which is not open.");
        // The seed and settings have to be the day's own, since a replay alone would also confirm
        // an honest run of some easier seed that merely claims the day.
        if (record.seed != seeds_.seedOf(*record.daily))
            refuse(400, "bad_request", "The run's seed is not daily run " + std::to_string(*record.daily) + "'s.");
        const game::RunSettings daily = game::dailySettings(record.settings);
        if (record.settings.difficulty != daily.difficulty || record.settings.unlocked != daily.unlocked)
            refuse(400, "bad_request", "The run was not played with the daily run's settings.");
    }
    const std::string fingerprint = fingerprintOf(record);
    // A run kept before is refused before its replay; a daily one waits for the store, since
    // the same practice run again is practice again.
    if (!record.daily && store_.knownRun(fingerprint)) refuse(409, "duplicate", "This run was sent before.");

    // An empty result means the queue is full. Otherwise get() holds this request until the replay
    // is done.
    auto queued = verifier_.submit(record);
    if (!queued)
        refuse(503, "busy", "The server has more runs to check than it can hold: send this one again soon.", options_.busyRetrySeconds);
    const Replayed replayed = queued->get();
    if (!confirms(replayed, record)) {
        // The body is kept as it was sent, together with the reason, before the refusal is thrown.
        store_.keepRejected(player.id, std::string(rejectionReason(replayed)), call.request.body, call.now);
        refuse(422, "mismatch", "The run does not replay to what the game claims: it is kept for inspection and not ranked.");
    }

    // The result stored is the replay's, not the record's claim, and the time is read afresh
    // because the wait for the replay may have been long. The outcome can still be Duplicate after
    // the earlier check, as the same run may have been recorded by another request meanwhile.
    const Recorded recorded = store_.recordVerified(
        VerifiedRun{player.id, fingerprint, *difficulty, record.daily, record.attempt, record.seed, record.ticks, replayed.result},
        nowMs());
    switch (recorded.outcome) {
    case RecordOutcome::Duplicate: refuse(409, "duplicate", "This run was sent before.");
    case RecordOutcome::Gone: refuse(401, "deleted_player", "This player was deleted: a new key makes a new player.");
    // The store must answer Practice only for a run with a daily number, since record.daily is
    // dereferenced here without a test.
    case RecordOutcome::Practice:
        return json(Json{{"verified", true},
                         {"score", replayed.result.score},
                         {"best", false},
                         {"name", player.name},
                         {"daily", {{"day", *record.daily}, {"ranked", false}}}});
    case RecordOutcome::Ranked: break;
    }
    Json ranks = Json::object(), totals = Json::object();
    for (const auto& [scope, standing] : recorded.standings) {
        ranks[std::string(scopeName(scope))] = standing.rank;
        totals[std::string(scopeName(scope))] = standing.total;
    }
    // A ranked outcome must bring at least one standing. The first is the main one and supplies
    // "rank", and for a daily run also "of".
    const Standing& main = recorded.standings.front().second;
    Json answer{{"verified", true}, {"score", replayed.result.score}, {"rank", main.rank}, {"best", recorded.best},
                {"name", player.name}, {"ranks", ranks}, {"totals", totals}};
    if (record.daily) answer["daily"] = {{"day", *record.daily}, {"ranked", true}, {"rank", main.rank}, {"of", main.total}};
    return json(answer);
}

HttpReply ScoresApi::showPlayer(Call& call) {
    const Player player = knownPlayer(call);
    return json(Json{{"name", player.name}, {"runs", store_.runCount(player.id)}});
}

HttpReply ScoresApi::renamePlayer(Call& call) {
    // The key is checked before the body, so a caller without a player gets a 401 whatever the
    // body holds.
    const Player player = knownPlayer(call);
    const Json body = smallObject(call.request.body);
    const auto name = body.find("name");
    if (name == body.end() || !name->is_string()) refuse(400, "bad_name", "The body's \"name\" is not a text.");
    const std::string wanted = name->get<std::string>();
    if (const auto problem = nameProblem(wanted)) refuse(400, "bad_name", *problem);
    // The store has the last word on whether the name is free, so there is no separate lookup that
    // another rename could overtake.
    if (!store_.rename(player.id, wanted)) refuse(409, "name_taken", "Another player has this name, or one that looks like it.");
    return json(Json{{"name", wanted}});
}

HttpReply ScoresApi::deletePlayer(Call& call) {
    // A player already marked deleted is refused here, before the store is asked to delete
    // anything.
    const Player player = knownPlayer(call);
    store_.deletePlayer(player.id);
    return json(Json{{"deleted", true}});
}

BoardId ScoresApi::boardOf(Call& call) {
    // Index 2 is the segment under the '*' of both board routes: "api", "boards", then the name.
    const std::string which(call.segments.at(2));
    const std::int64_t today = dailyNumberOf(dayOf(call.now));
    if (which == "daily") {
        std::int64_t day = today;
        if (const auto asked = call.request.queryValue("day")) {
            const auto n = wholeNumber(*asked);
            if (!n) refuse(400, "bad_request", "The day is not a whole number.");
            day = *n;
        }
        // Wider than practisable(): with today at 40, the board of day 3 can still be read
        // although its run is no longer open. The scope parameter is not looked at for a daily
        // board, nor the day for the others.
        if (day < 1 || day > today) refuse(404, "no_such_day", "That daily run has not begun.");
        return dailyBoard(day);
    }
    const auto difficulty = difficultyBoardsNamed(which);
    if (!difficulty) refuse(404, "not_found", "There is no board \"" + which + "\": the boards are easy, medium, hard and daily.");
    const std::string scopeText = call.request.queryValue("scope").value_or("all");
    const auto scope = scopeNamed(scopeText);
    if (!scope) refuse(400, "bad_request", "The scope is all, week or day.");
    return difficultyBoard(*difficulty, *scope, dayOf(call.now));
}

HttpReply ScoresApi::board(Call& call) {
    const BoardId id = boardOf(call);
    std::int64_t limit = kDefaultPage;
    if (const auto asked = call.request.queryValue("limit")) {
        const auto n = wholeNumber(*asked);
        if (!n || *n < 1 || *n > kMaxPage) refuse(400, "bad_request", "The limit is a whole number from 1 to 100.");
        limit = *n;
    }
    // The cursor is passed on as the client sent it, and the store returns nothing for one it does
    // not accept. "next" is null when there is no further page.
    const auto page = store_.top(id, limit, call.request.queryValue("cursor"));
    if (!page) refuse(400, "bad_request", "The cursor is not one this server gave.");
    return json(Json{{"entries", entriesJson(page->entries, false)}, {"next", page->next ? Json(*page->next) : Json(nullptr)},
                     {"total", page->total}});
}

HttpReply ScoresApi::aroundMe(Call& call) {
    // The board is settled before the player, so an unknown board answers 404 even to a caller
    // without a key.
    const BoardId id = boardOf(call);
    const Player player = knownPlayer(call);
    const BoardPage page = store_.around(id, player.id, kNeighbours);
    return json(Json{{"entries", entriesJson(page.entries, true)}, {"total", page.total}});
}

}  // namespace gemwood::server
