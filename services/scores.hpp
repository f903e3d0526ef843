#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gemwood::services {

// What the scenes see of the scores service: the boards the whole world shares, the daily run
// and the player's name. Nothing here waits: an ask goes out at once and its answer comes back
// at the start of a later tick, after which version() has moved and what is asked about reads
// the answer. Without a service (none set, the network off) it is not available and does
// nothing at all.

// A board's time span: today (from 00:00 UTC), this week (from Monday) or all time.
enum class WorldScope { Day, Week, All };
// "day", "week", "all", as the service names them.
constexpr std::string_view scopeName(WorldScope scope) {
    return scope == WorldScope::Day ? "day" : scope == WorldScope::Week ? "week" : "all";
}

// A name a player may take: 3 to 16 ASCII letters, digits, spaces, '-' and '_', with no space
// at either end and no two together (nothing a font could hide or turn around). The service
// keeps names unique whatever their letter case.
constexpr std::size_t kMinPlayerName = 3, kMaxPlayerName = 16;
constexpr bool isPlayerName(std::string_view name) {
    if (name.size() < kMinPlayerName || name.size() > kMaxPlayerName || name.front() == ' ' || name.back() == ' ')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                           c == '-' || c == '_';
        if (!plain || (c == ' ' && name[i - 1] == ' ')) return false;
    }
    return true;
}

// A difficulty's board over a scope, or a day's daily board (`daily` > 0).
struct BoardKey {
    std::string_view difficulty = "medium";  // "easy", "medium" or "hard"
    WorldScope scope = WorldScope::All;
    std::int64_t daily = 0;
    bool operator==(const BoardKey&) const = default;
};

struct WorldRow {
    std::int64_t rank = 0;
    std::string name;
    std::int64_t score = 0;
    int gems = 0, combo = 0;
    std::int64_t ms = 0;
    bool mine = false;  // the player's own
};

// A board as the service last gave it: its top, then the player's neighbourhood where that
// lies below the top (rows in rank order, each once).
struct WorldBoard {
    enum class State { Loading, Ready, Failed } state = State::Loading;
    std::vector<WorldRow> rows;
    std::int64_t total = 0;   // players on it
    std::int64_t myRank = 0;  // 0: the player has no run there
};

// Today's daily run: the same seed for every player, announced when its day begins.
struct DailyRun {
    std::int64_t day = 0;  // "Daily #31"
    std::string date;      // "2026-12-31"
    std::uint32_t seed = 0;
};

// A run that ended in a game over, as the game hands it on.
struct FinishedRun {
    std::string record;                 // its record, as the scores service takes it
    std::optional<std::int64_t> daily;  // the daily run's number, when it was one
};

// What became of a finished run so far.
struct RunFate {
    enum class Stage { Queued, Sent, Ranked, Refused } stage = Stage::Queued;
    std::int64_t rank = 0, of = 0;  // Ranked: its place and how many are on its board
    WorldScope scope = WorldScope::Day;  // the span `rank` is over
    bool practice = false;          // a daily that was not the day's ranked attempt
    std::string message;            // Refused: the service's sentence
};

// The answer to the player's last change of name, code or deletion.
struct PlayerAnswer {
    enum class State { None, Waiting, Done, Refused } state = State::None;
    std::string message;  // Refused: why, in a sentence for the player
};

class Scores {
public:
    virtual ~Scores() = default;

    // False without a service: the scenes then show nothing of the world's boards.
    virtual bool available() const = 0;
    // Moves whenever an answer changed something here.
    virtual std::uint64_t version() const = 0;
    // A short line on the service's state for the player, or empty: "Scores will be sent
    // when you are online" while runs wait for a service that does not answer.
    virtual std::string_view status() const = 0;

    // A finished run: kept at once (it survives a quit and a crash) and sent when the service
    // answers. Returns a ticket for fate().
    virtual std::uint64_t runFinished(FinishedRun run) = 0;
    virtual std::optional<RunFate> fate(std::uint64_t ticket) const = 0;

    // Today's daily run, once the service has told it.
    virtual std::optional<DailyRun> daily() const = 0;
    // An attempt at today's daily begins now: the service counts the first of a day as the
    // ranked one, from its start. Whether this one is, once the service has answered.
    virtual void beginDaily(std::int64_t day) = 0;
    virtual std::optional<bool> dailyRanked() const = 0;
    // The daily the next game scene plays, asked for by the DAILY button until taken.
    virtual void playDailyNext(std::optional<DailyRun> daily) = 0;
    virtual std::optional<DailyRun> dailyToPlay() const = 0;

    // Asks for a board again (at most once in a while); board() gives what came last.
    virtual void requestBoard(const BoardKey& key) = 0;
    virtual WorldBoard board(const BoardKey& key) const = 0;

    // The name the service knows the player by: a generated one ("Fox 4821") until they
    // choose theirs; empty before their first run was sent.
    virtual std::string playerName() const = 0;
    // True once the first run was sent, until askedForName(): the game then asks once.
    virtual bool wantsName() const = 0;
    virtual void askedForName() = 0;
    virtual void rename(std::string name) = 0;
    // The player's key as a code to type on another device; empty before the first run.
    virtual std::string recoveryCode() const = 0;
    // Plays as the player of `code` from now on (once the service knows the code).
    virtual void useRecoveryCode(std::string code) = 0;
    // Deletes the player's name and every run of theirs on the service.
    virtual void deletePlayer() = 0;
    virtual const PlayerAnswer& playerAnswer() const = 0;
};

}  // namespace gemwood::services
