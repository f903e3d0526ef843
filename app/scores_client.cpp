/*
 * Talks to the scores service over HTTP: it sends finished runs one at a time from a queue kept on
 * disk, fetches the day's run and the boards, and looks after the player's key and name. Requests
 * leave through send, which files what was asked under the request's id; onAnswer looks the id up
 * and picks the handler. A timer and the handlers call pump, which holds back while a run is on
 * its way or a pause lasts. The run being sent stays at the queue's front, so code that trims the
 * queue must leave it there.
 */
#include "app/scores_client.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>

#include "engine/script.hpp"
#include "storage/catalog.hpp"

namespace gemwood::app {
namespace {

using engine::Json;
using services::RunFate;
using services::WorldScope;

constexpr std::int64_t kFirstRetryMs = 5000, kLongestRetryMs = 5 * 60 * 1000;
constexpr std::int64_t kBoardFreshMs = 15000;         // a board asked again sooner is not sent for
constexpr std::int64_t kDailyRefreshMs = 10 * 60 * 1000, kDailyRetryMs = 30000;
constexpr std::int64_t kPumpEveryMs = 1000;
constexpr std::size_t kMaxQueuedRuns = 50;            // beyond, the oldest waiting run is let go
constexpr int kBoardTopRows = 5;
constexpr std::string_view kOfflineLine = "Scores will be sent when you are online";
// 32 bytes are 64 hex digits in the key file and 52 base-32 digits in a recovery code.
constexpr std::size_t kKeyBytes = 32;

// An answer's JSON, or null for one that is none.
Json parseAnswer(const engine::HttpAnswer& a) {
    // The false turns exceptions off: a bad body gives a discarded value, which becomes null, so
    // callers need only test is_object().
    Json j = Json::parse(a.body, nullptr, false);
    return j.is_discarded() ? Json() : j;
}

// A missing key, or a value that is no integer, reads as 0; callers take a rank or day of 0 as
// "none".
std::int64_t number(const Json& j, std::string_view key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

std::string text(const Json& j, std::string_view key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The service's own words are shown only up to 200 bytes; an empty or longer message gives way to
// the fallback.
std::string messageOf(const Json& j, std::string_view fallback) {
    const std::string m = j.is_object() ? text(j, "message") : std::string();
    return m.empty() || m.size() > 200 ? std::string(fallback) : m;
}

// Reads leniently: an entry that is no object, or has no positive rank, is skipped and the rest
// are kept. The rank must be there because onBoardAnswer merges and sorts by it.
std::vector<services::WorldRow> rowsOf(const Json& j) {
    std::vector<services::WorldRow> rows;
    const auto it = j.is_object() ? j.find("entries") : j.end();
    if (it == j.end() || !it->is_array()) return rows;
    for (const Json& e : *it) {
        if (!e.is_object()) continue;
        services::WorldRow r;
        r.rank = number(e, "rank");
        r.name = text(e, "name").substr(0, services::kMaxPlayerName);
        r.score = number(e, "score");
        r.gems = static_cast<int>(number(e, "gems"));
        r.combo = static_cast<int>(number(e, "combo"));
        r.ms = number(e, "ms");
        r.mine = e.contains("me") && e["me"].is_boolean() && e["me"].get<bool>();
        if (r.rank > 0) rows.push_back(std::move(r));
    }
    return rows;
}

// A digit's place here is its value: 'A' is 0, '7' is 31. Both directions of the recovery code use
// this one table, so changing it would make codes already written down unreadable.
constexpr std::string_view kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// A refused run, said to the player in a line that fits under the results.
std::string refusalLine(std::string_view code) {
    struct Line {
        std::string_view code, line;
    };
    static constexpr std::array kLines{
        Line{"rules", "Update the game to rank your runs"},
        Line{"mismatch", "The world could not confirm this run"},
        Line{"too_long", "Runs over an hour are not ranked"},
        Line{"too_large", "This run is too large to send"},
    };
    for (const Line& l : kLines)
        if (l.code == code) return std::string(l.line);
    // Reached for a code not in the table, and for an answer without one, whose code is empty.
    return "The scores service refused this run";
}

}  // namespace

// Takes the key's bits five at a time from the top. 256 bits give 51 full digits and one bit over,
// which the last digit carries above four zero bits: 52 digits, shown as 13 groups of four. A key
// of any other length, such as the empty one before the first send, gives an empty code.
std::string recoveryCodeOf(const std::string& hexKey) {
    std::string bytes;
    if (hexKey.size() != 2 * kKeyBytes || !engine::fromHex(hexKey, bytes, kKeyBytes)) return {};
    std::string code;
    std::uint32_t bits = 0;
    int held = 0;
    for (const unsigned char byte : bytes) {
        // Bits already used are not cleared; they move up and the & 31 below hides them. With a
        // first byte of 0xFF, held is 8, the digit is (255 >> 3) & 31 = 31, or '7', and three bits
        // wait for the next byte.
        bits = (bits << 8) | byte;
        held += 8;
        while (held >= 5) {
            code += kBase32[(bits >> (held - 5)) & 31];
            held -= 5;
        }
    }
    if (held > 0) code += kBase32[(bits << (5 - held)) & 31];
    std::string grouped;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (i > 0 && i % 4 == 0) grouped += ' ';
        grouped += code[i];
    }
    return grouped;
}

// The inverse of recoveryCodeOf: blanks and dashes are skipped and small letters accepted, so a
// code may be typed in any grouping. Any other character, a wrong length or non-zero padding gives
// an empty string, which callers read as "no code".
std::string keyOfRecoveryCode(std::string_view code) {
    std::uint32_t bits = 0;
    int held = 0;
    std::string bytes;
    std::size_t digits = 0;
    for (char c : code) {
        if (c == ' ' || c == '-') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const auto at = kBase32.find(c);
        if (at == std::string_view::npos) return {};
        ++digits;
        bits = (bits << 5) | static_cast<std::uint32_t>(at);
        held += 5;
        if (held >= 8) {
            bytes += static_cast<char>((bits >> (held - 8)) & 0xFF);
            held -= 8;
        }
    }
    // 256 bits are 52 digits, the last holding four bits of padding.
    if (digits != 52 || bytes.size() != kKeyBytes || (bits & ((1u << held) - 1)) != 0) return {};
    // Whatever case the code was typed in, the key is built from the bytes again, so it has the
    // same form as one made by ensureKey.
    return engine::toHex(bytes);
}

ScoresClient::ScoresClient(engine::Engine& engine, storage::ValueFiles& values, ScoresSetup setup)
    : engine_(engine), values_(values), setup_(std::move(setup)) {
    // Without a service nothing is loaded, no listener is added and no timer runs; the public
    // calls check the same flag before they send.
    if (!setup_.available) return;
    const std::string key = values_.readIfPresent(storage::kPlayerKeyFile);
    // Only 64 lowercase hex digits count as a key. The "0" written when a player is deleted fails
    // this test, so the next start has no key.
    if (key.size() == 2 * kKeyBytes && key.find_first_not_of("0123456789abcdef") == std::string::npos) key_ = key;
    const std::string name = values_.readIfPresent(storage::kPlayerNameFile);
    if (services::isPlayerName(name)) name_ = name;
    nameAsked_ = values_.readIfPresent(storage::kNameAskedFile) == "yes";
    // The queue is loaded and the listener added before the first requests below, so runs left
    // from an earlier session are sent and their answers heard.
    loadQueue();
    engine_.netListeners().add(engine::kAppOwner, "scores", [this](const engine::HttpAnswer& a) { onAnswer(a); });
    // The timer is what ends a pause: nothing else wakes a run waiting for retryAtMs_, so a retry
    // can start up to a second late.
    engine_.app().every(kPumpEveryMs, [this] {
        pump();
        if (!dailyAsking_ && (dailyAskedAtMs_ < 0 || nowMs() - dailyAskedAtMs_ >= (daily_ ? kDailyRefreshMs : kDailyRetryMs)))
            askForDaily();
    });
    askForDaily();
    pump();
}

std::uint64_t ScoresClient::send(std::string method, std::string path, std::string body, Pending pending,
                                 const std::string& key) {
    engine::HttpRequest r;
    r.method = std::move(method);
    r.url = setup_.baseUrl + path;
    r.body = std::move(body);
    r.headers.emplace_back("Accept", "application/json");
    if (!r.body.empty()) r.headers.emplace_back("Content-Type", "application/json");
    // A key passed in wins over the player's own; useRecoveryCode uses this to try another
    // player's key without taking it on.
    const std::string& bearer = key.empty() ? key_ : key;
    if (!bearer.empty()) r.headers.emplace_back("Authorization", "Bearer " + bearer);
    const std::uint64_t id = engine_.net().send(std::move(r));
    // The entry exists only once net().send has returned; onAnswer drops an answer whose id has no
    // entry.
    pending_.emplace(id, std::move(pending));
    return id;
}

// The line shows only after a try that failed for want of an answer or by server trouble, and only
// while runs wait. A pause the service asked for with 429 or 503 does not raise it.
std::string_view ScoresClient::status() const {
    return silentTries_ > 0 && !queue_.empty() ? kOfflineLine : std::string_view();
}

void ScoresClient::traceRun(std::string_view op, std::int64_t rank) {
    engine_.trace().emit("scores", [&] {
        Json j{{"op", op}};
        if (rank > 0) j["rank"] = rank;
        return j;
    });
}

// Makes the key on first need, not at start, so a player who never sends anything has none. Later
// calls return the same key until it is cleared.
const std::string& ScoresClient::ensureKey() {
    if (!key_.empty()) return key_;
    // The player is these bytes: the system's own source of randomness, never the game's.
    std::random_device device;
    std::string bytes;
    for (std::size_t i = 0; i < kKeyBytes; ++i) bytes += static_cast<char>(device() & 0xFF);
    key_ = engine::toHex(bytes);
    // Stored before the caller sends anything with it, so that the runs sent under this key still
    // belong to the player after a restart.
    values_.write(storage::kPlayerKeyFile, key_);
    return key_;
}

void ScoresClient::setName(std::string name) {
    // Callers pass the service's text straight in, so a bad or missing name is dropped here and
    // the old one stays. An unchanged name causes no write and no notice.
    if (!services::isPlayerName(name) || name == name_) return;
    name_ = std::move(name);
    values_.write(storage::kPlayerNameFile, name_);
    changed();
}

// --- runs ---------------------------------------------------------------------------------

std::uint64_t ScoresClient::runFinished(services::FinishedRun run) {
    // The copy for tools does not depend on the service: it is written even when none is set.
    if (!setup_.runsOut.empty()) {
        const std::filesystem::path file = setup_.runsOut / ("run-" + std::to_string(++runsWritten_) + ".json");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << run.record;
        // Closing first flushes the buffer, so a failure that shows only then, such as a full
        // disk, is still caught by the test below.
        out.close();
        if (!out) engine_.failWrite("run", file.string(), errno);
    }
    // 0 means no ticket; real ones are counted up before use.
    if (!setup_.available) return 0;
    const std::uint64_t ticket = ++nextTicket_;
    if (queue_.size() >= kMaxQueuedRuns) {
        std::printf("scores: %zu runs wait to be sent; the oldest is let go\n", queue_.size());
        // While a run is on its way, index 0 is that run, and onRunAnswer will settle whatever
        // stands at the front. So the second is let go instead: with 50 queued and one being sent,
        // index 1 goes.
        queue_.erase(queue_.begin() + (sending_ != 0 ? 1 : 0));
    }
    queue_.push_back(Queued{std::move(run.record), run.daily, ticket});
    // Saved before any attempt to send, so the run outlives a crash or an exit while offline.
    saveQueue();
    // Must come before pump, which may move this same fate on to Sent at once.
    fates_[ticket] = RunFate{};
    traceRun("queued");
    changed();
    pump();
    return ticket;
}

// Nothing is returned for a ticket never given out, 0 included.
std::optional<RunFate> ScoresClient::fate(std::uint64_t ticket) const {
    const auto it = fates_.find(ticket);
    if (it == fates_.end()) return std::nullopt;
    return it->second;
}

// Sends the front run if nothing forbids it. It is cheap and harmless to call at any time, so the
// timer and the handlers call it without checking first.
void ScoresClient::pump() {
    if (!setup_.available || sending_ != 0 || queue_.empty() || nowMs() < retryAtMs_) return;
    Queued& run = queue_.front();
    // The day's ranked attempt is known once the service answers its start: wait for it.
    if (run.daily && attempt_.day == *run.daily && attempt_.request != 0) return;
    std::string body = run.record;
    // Only the latest started attempt is known, so the day must match. The id goes into a copy:
    // the queued record stays as the game made it, and a retry adds the id afresh.
    if (run.daily && attempt_.day == *run.daily && attempt_.ranked == true && !attempt_.id.empty()) {
        Json record = Json::parse(body, nullptr, false);
        if (record.is_object()) {
            record["attempt"] = attempt_.id;
            body = record.dump();
        }
    }
    // Before send, which takes the Authorization header from key_; a first run would otherwise
    // leave without a player.
    ensureKey();
    sending_ = send("POST", "/api/runs", std::move(body), Pending{Ask::Run, 0, {}});
    // Runs reloaded from disk have ticket 0: nobody in this session waits for their fate.
    if (run.ticket != 0) fates_[run.ticket].stage = RunFate::Stage::Sent;
    traceRun("sent");
    changed();
}

// Decides what becomes of the front run: settled (ranked or refused) and removed, or kept for
// another try. The order of the tests matters, since the general 4xx branch would otherwise refuse
// runs that 401, 409 and 429 treat differently.
void ScoresClient::onRunAnswer(const engine::HttpAnswer& a) {
    sending_ = 0;
    if (queue_.empty()) return;
    const Json j = parseAnswer(a);
    // Taken out now because settle erases the entry they come from.
    const std::uint64_t ticket = queue_.front().ticket;
    const bool daily = queue_.front().daily.has_value();
    // Removes the front run for good and ends any pause; onAnswer calls pump right after, so the
    // next run leaves without waiting for the timer.
    auto settle = [&](RunFate fate) {
        if (ticket != 0) fates_[ticket] = std::move(fate);
        queue_.erase(queue_.begin());
        saveQueue();
        silentTries_ = 0;
        retryAtMs_ = 0;
        changed();
    };
    const std::string code = j.is_object() ? text(j, "error") : std::string();
    if (a.status == 200 && j.is_object()) {
        RunFate fate;
        fate.stage = RunFate::Stage::Ranked;
        if (daily) {
            const Json d = j.value("daily", Json::object());
            // is_object comes first because value() throws on anything but an object. Without a
            // "daily" object the run counts as practice.
            fate.practice = !(d.is_object() && d.value("ranked", false));
            fate.rank = number(d, "rank");
            fate.of = number(d, "of");
        } else {
            const Json ranks = j.value("ranks", Json::object()), totals = j.value("totals", Json::object());
            fate.rank = number(ranks, "day");
            fate.of = number(totals, "day");
            // No place among the day's runs: the all-time rank is reported instead, and the scope
            // says so.
            if (fate.rank == 0) {
                fate.rank = number(j, "rank");
                fate.scope = WorldScope::All;
                fate.of = number(totals, "all");
            }
        }
        setName(text(j, "name"));
        traceRun("ranked", fate.rank);
        for (Board& b : boards_) b.askedAtMs = -1;  // the player's new place is on them now
        settle(std::move(fate));
    } else if (a.status == 409 && code == "duplicate") {
        // Already on the service (an answer that got lost on its way, say): nothing to send.
        traceRun("ranked");
        settle(RunFate{RunFate::Stage::Ranked, 0, 0, WorldScope::Day, false, {}});
    } else if (a.status == 401 && code == "deleted_player") {
        // This device's player was deleted elsewhere: the next send makes a new one.
        key_.clear();
        name_.clear();
        values_.write(storage::kPlayerKeyFile, "0");
        values_.write(storage::kPlayerNameFile, "0");
        changed();
    } else if (a.status == 429 || a.status == 503) {
        // The wait the service names is kept between 5 seconds and 5 minutes: 0 becomes 5 s, 60
        // stays 60 s, 900 becomes 300 s.
        retryAtMs_ = nowMs() + std::clamp<std::int64_t>(a.retryAfterSeconds * 1000, kFirstRetryMs, kLongestRetryMs);
    } else if (a.status >= 400 && a.status < 500) {
        // The service will never rank this run (other rules, a run it does not confirm): said
        // once, and let go.
        traceRun("refused");
        // Settled although it failed: kept, it would block the runs behind it, as only the front
        // is ever sent.
        settle(RunFate{RunFate::Stage::Refused, 0, 0, WorldScope::Day, false, refusalLine(code)});
    } else {
        // No answer, or a server in trouble: again later, each pause twice the last.
        ++silentTries_;
        // The pauses are 5, 10, 20, 40, 80 and 160 s; the seventh would be 5000 << 6 = 320 s and
        // is cut to 300 s. The cap of 6 on the shift keeps a long outage from overflowing it.
        retryAtMs_ = nowMs() + std::min(kLongestRetryMs, kFirstRetryMs << std::min(silentTries_ - 1, 6));
        if (ticket != 0) fates_[ticket].stage = RunFate::Stage::Queued;
        changed();
    }
}

// Writes the whole queue anew, so it must be called after each change to it. An empty queue is
// stored as "0", which loadQueue reads as a number, not an array, and so as no runs.
void ScoresClient::saveQueue() {
    Json list = Json::array();
    for (const Queued& q : queue_) {
        Json entry{{"record", q.record}};
        if (q.daily) entry["daily"] = *q.daily;
        list.push_back(std::move(entry));
    }
    values_.write(storage::kRunQueueFile, queue_.empty() ? std::string("0") : list.dump(), storage::kMaxRunQueueBytes);
}

void ScoresClient::loadQueue() {
    const Json list = Json::parse(values_.readIfPresent(storage::kRunQueueFile, storage::kMaxRunQueueBytes), nullptr, false);
    if (!list.is_array()) return;
    for (const Json& e : list) {
        // One damaged entry is skipped without losing the others.
        if (!e.is_object() || !e.contains("record") || !e["record"].is_string()) continue;
        // Tickets are not stored, as they mean something only in the session that gave them out.
        Queued q{e["record"].get<std::string>(), std::nullopt, 0};
        if (e.contains("daily") && e["daily"].is_number_integer()) q.daily = e["daily"].get<std::int64_t>();
        queue_.push_back(std::move(q));
    }
}

// --- the daily ------------------------------------------------------------------------------

void ScoresClient::askForDaily() {
    // Keeps the timer from asking a second time while this answer is still out.
    dailyAsking_ = true;
    dailyAskedAtMs_ = nowMs();
    send("GET", "/api/daily", {}, Pending{Ask::Daily, 0, {}});
}

void ScoresClient::beginDaily(std::int64_t day) {
    // Replaces any earlier attempt, whose late answer then fails the id test in onAnswer. While
    // request is not 0, pump holds back a run of this day.
    attempt_ = Attempt{day, 0, std::nullopt, {}};
    if (!setup_.available) return;
    ensureKey();
    attempt_.request = send("POST", "/api/daily/start", Json{{"day", day}}.dump(), Pending{Ask::DailyStart, 0, {}});
    changed();
}

// --- boards ---------------------------------------------------------------------------------

ScoresClient::Board& ScoresClient::boardFor(const services::BoardKey& key) {
    for (Board& b : boards_)
        if (b.key == key) return b;
    // Growing the vector can move the boards, so a reference from an earlier call must not be used
    // after this one.
    boards_.push_back(Board{key, {}, {}, {}, -1, 0});
    return boards_.back();
}

void ScoresClient::requestBoard(const services::BoardKey& key) {
    if (!setup_.available) return;
    Board& b = boardFor(key);
    // No second request while answers are out or within 15 s of the last. An askedAtMs of -1 lifts
    // the time limit, which is how other code marks a board as out of date.
    if (b.waiting > 0 || (b.askedAtMs >= 0 && nowMs() - b.askedAtMs < kBoardFreshMs)) return;
    b.askedAtMs = nowMs();
    // The answer finds its board by index, not by address, since the vector may have grown by
    // then. Boards are added at the end and not removed, so the index stays right.
    const std::size_t at = static_cast<std::size_t>(&b - boards_.data());
    const std::string limit = "limit=" + std::to_string(kBoardTopRows);
    // For daily 12 this gives "daily?day=12", and the request goes to
    // /api/boards/daily?day=12&limit=5. Both forms already hold a '?', so the limit can follow
    // with '&'.
    const std::string where = key.daily > 0 ? "daily?day=" + std::to_string(key.daily)
                                            : std::string(key.difficulty) + "?scope=" + std::string(services::scopeName(key.scope));
    const std::string around = key.daily > 0 ? "daily/around-me?day=" + std::to_string(key.daily)
                                             : std::string(key.difficulty) + "/around-me?scope=" + std::string(services::scopeName(key.scope));
    send("GET", "/api/boards/" + where + "&" + limit, {}, Pending{Ask::BoardTop, at, {}});
    ++b.waiting;
    // Without a key there is no player to look around, so only the top is asked for and waiting is
    // 1 instead of 2.
    if (!key_.empty()) {
        send("GET", "/api/boards/" + around, {}, Pending{Ask::BoardAround, at, {}});
        ++b.waiting;
    }
}

// Does not ask for anything: a board not requested yet gives a default one.
services::WorldBoard ScoresClient::board(const services::BoardKey& key) const {
    for (const Board& b : boards_)
        if (b.key == key) return b.board;
    return {};
}

void ScoresClient::onBoardAnswer(const Pending& p, const engine::HttpAnswer& a) {
    if (p.board >= boards_.size()) return;
    Board& b = boards_[p.board];
    --b.waiting;
    const Json j = parseAnswer(a);
    if (a.status != 200 || !j.is_object()) {
        // A board that was shown once keeps its old rows when a refresh fails; only one never
        // filled turns to Failed.
        if (b.board.state != services::WorldBoard::State::Ready) b.board.state = services::WorldBoard::State::Failed;
        b.askedAtMs = -1;  // asked again at the next look
        changed();
        return;
    }
    (p.ask == Ask::BoardTop ? b.top : b.around) = rowsOf(j);
    if (p.ask == Ask::BoardTop) b.board.total = number(j, "total");
    if (b.waiting > 0) return;
    // The top, then the neighbourhood where it lies below the top: each place once.
    std::vector<services::WorldRow> rows = b.top;
    // With ranks 1 to 5 on top and 4 to 8 around the player, 4 and 5 are passed over and the board
    // shows 1 to 8.
    for (const auto& r : b.around)
        if (std::none_of(rows.begin(), rows.end(), [&](const services::WorldRow& t) { return t.rank == r.rank; })) rows.push_back(r);
    std::sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.rank < y.rank; });
    b.board.myRank = 0;
    for (auto& r : rows) {
        // The player's row may have come from the top list without its mark; the neighbourhood's
        // mark for the same rank is carried over. myRank stays 0 if neither list names the player.
        if (std::any_of(b.around.begin(), b.around.end(), [&](const auto& m) { return m.mine && m.rank == r.rank; })) r.mine = true;
        if (r.mine) b.board.myRank = r.rank;
    }
    b.board.rows = std::move(rows);
    b.board.state = services::WorldBoard::State::Ready;
    changed();
}

// --- the player -----------------------------------------------------------------------------

void ScoresClient::askedForName() {
    nameAsked_ = true;
    values_.write(storage::kNameAskedFile, "yes");
    changed();
}

void ScoresClient::rename(std::string name) {
    if (!services::isPlayerName(name)) {
        answer_ = {services::PlayerAnswer::State::Refused, "A name is 3 to 16 letters, digits, spaces, - or _."};
    } else if (!setup_.available || key_.empty()) {
        answer_ = {services::PlayerAnswer::State::Refused, "A name comes with your first run sent."};
    } else {
        // name_ is left alone here; it changes in onPlayerAnswer, once the service has accepted
        // the name.
        answer_ = {services::PlayerAnswer::State::Waiting, {}};
        send("PUT", "/api/players/me", Json{{"name", name}}.dump(), Pending{Ask::Rename, 0, {}});
    }
    changed();
}

std::string ScoresClient::recoveryCode() const { return recoveryCodeOf(key_); }

void ScoresClient::useRecoveryCode(std::string code) {
    const std::string key = keyOfRecoveryCode(code);
    if (key.empty()) {
        answer_ = {services::PlayerAnswer::State::Refused, "That is no recovery code."};
    } else if (!setup_.available) {
        answer_ = {services::PlayerAnswer::State::Refused, "The scores service is not set."};
    } else {
        answer_ = {services::PlayerAnswer::State::Waiting, {}};
        // The typed key signs this request and travels along in Pending. key_ keeps the present
        // player until the service knows the other one, so a wrong code loses nothing.
        send("GET", "/api/players/me", {}, Pending{Ask::Recover, 0, key}, key);
    }
    changed();
}

void ScoresClient::deletePlayer() {
    if (!setup_.available || key_.empty()) {
        answer_ = {services::PlayerAnswer::State::Done, "Nothing of yours is on the scores service."};
    } else {
        answer_ = {services::PlayerAnswer::State::Waiting, {}};
        send("DELETE", "/api/players/me", {}, Pending{Ask::Delete, 0, {}});
    }
    changed();
}

void ScoresClient::onPlayerAnswer(const Pending& p, const engine::HttpAnswer& a) {
    const Json j = parseAnswer(a);
    using State = services::PlayerAnswer::State;
    // Status 0 means no answer came at all. It is tested first, so the branches below judge real
    // answers only.
    if (a.status == 0) {
        answer_ = {State::Refused, "The scores service does not answer; try again later."};
    } else if (p.ask == Ask::Rename) {
        if (a.status == 200) {
            setName(text(j, "name"));
            // Uses name_, not the answer's text, because setName may have turned that down.
            answer_ = {State::Done, "You are " + name_ + " on the world's boards."};
            for (Board& b : boards_) b.askedAtMs = -1;  // the rows name the player anew
        } else {
            answer_ = {State::Refused, messageOf(j, a.status == 409 ? "That name is taken." : "That name cannot be used.")};
        }
    } else if (p.ask == Ask::Recover) {
        if (a.status == 200) {
            // Only now does the device change players: the key that signed the question becomes
            // its own and is stored for the next start.
            key_ = p.key;
            values_.write(storage::kPlayerKeyFile, key_);
            name_.clear();
            setName(text(j, "name"));
            nameAsked_ = true;
            values_.write(storage::kNameAskedFile, "yes");
            answer_ = {State::Done, "You play as " + name_ + " here now."};
            for (Board& b : boards_) b.askedAtMs = -1;
        } else {
            answer_ = {State::Refused, "That code is no player's."};
        }
    } else if (p.ask == Ask::Delete) {
        if (a.status == 200) {
            key_.clear();
            name_.clear();
            values_.write(storage::kPlayerKeyFile, "0");
            values_.write(storage::kPlayerNameFile, "0");
            // Runs still waiting were the deleted player's too.
            if (sending_ == 0) queue_.clear();
            else queue_.resize(std::min<std::size_t>(queue_.size(), 1));
            // Saved at once, or the next start would load the dropped runs and send them under a
            // new key.
            saveQueue();
            for (Board& b : boards_) b = Board{b.key, {}, {}, {}, -1, 0};
            answer_ = {State::Done, "Your name and scores are deleted from the scores service."};
        } else {
            answer_ = {State::Refused, messageOf(j, "The scores service could not delete them.")};
        }
    }
    changed();
}

void ScoresClient::onAnswer(const engine::HttpAnswer& a) {
    const auto it = pending_.find(a.id);
    if (it == pending_.end()) return;
    // Copied before the entry is erased, as the handlers still read it, and they may file new
    // requests in pending_ themselves.
    const Pending p = it->second;
    pending_.erase(it);
    switch (p.ask) {
        // The handler clears sending_ first, so this pump can send the next run, or the same one
        // again if its pause allows.
        case Ask::Run: onRunAnswer(a); pump(); return;
        case Ask::Daily: {
            dailyAsking_ = false;
            const Json j = parseAnswer(a);
            if (a.status != 200 || !j.is_object() || number(j, "day") <= 0) {
                dailyAskedAtMs_ = nowMs() - kDailyRefreshMs + kDailyRetryMs;
                return;
            }
            const services::DailyRun d{number(j, "day"), text(j, "date").substr(0, 10), static_cast<std::uint32_t>(number(j, "seed"))};
            // A refresh that brings the same day and seed is passed over, so the screens are not
            // told of a change that is none.
            if (!daily_ || daily_->day != d.day || daily_->seed != d.seed) {
                daily_ = d;
                changed();
            }
            return;
        }
        case Ask::DailyStart: {
            // Only the latest start counts; an answer to an earlier one must not mark the present
            // attempt as ranked.
            if (a.id != attempt_.request) return;
            attempt_.request = 0;
            const Json j = parseAnswer(a);
            // Anything but a 200 that says "ranked": true makes the attempt unranked, a lost
            // answer included, so the day's run is not held back for ever.
            attempt_.ranked = a.status == 200 && j.is_object() && j.value("ranked", false);
            attempt_.id = attempt_.ranked == true ? text(j, "attempt") : std::string();
            changed();
            // A run of that day that finished before this answer has been waiting in pump; it can
            // go now, with the attempt's id if there is one.
            pump();
            return;
        }
        case Ask::BoardTop:
        case Ask::BoardAround: onBoardAnswer(p, a); return;
        case Ask::Rename:
        case Ask::Recover:
        case Ask::Delete: onPlayerAnswer(p, a); return;
    }
}

}  // namespace gemwood::app
