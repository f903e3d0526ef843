#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "services/scores.hpp"
#include "storage/value_files.hpp"

namespace gemwood::app {

// Where the scores service is, if anywhere.
struct ScoresSetup {
    // "https://scores.example.org" on the desktop; in a browser "" means the page's own site.
    std::string baseUrl;
    bool available = false;
    // Where every finished run's record is written too, as the game sends it (--runs-out).
    std::filesystem::path runsOut;
};

// The scores service's client: the game's side of docs/scores-api.md. Every request goes
// through the engine's network (off the frame loop) and is answered at the start of a later
// tick. Finished runs wait in "runqueue.data", written as safely as the records, and go out one
// by one, again after a pause that doubles while the service does not answer. The player's
// key is made at the first run sent and kept in "player.data".
class ScoresClient final : public services::Scores {
public:
    ScoresClient(engine::Engine& engine, storage::ValueFiles& values, ScoresSetup setup);
    ScoresClient(const ScoresClient&) = delete;
    ScoresClient& operator=(const ScoresClient&) = delete;

    bool available() const override { return setup_.available; }
    std::uint64_t version() const override { return version_; }
    std::string_view status() const override;
    std::uint64_t runFinished(services::FinishedRun run) override;
    std::optional<services::RunFate> fate(std::uint64_t ticket) const override;
    std::optional<services::DailyRun> daily() const override { return daily_; }
    void beginDaily(std::int64_t day) override;
    std::optional<bool> dailyRanked() const override { return attempt_.ranked; }
    void playDailyNext(std::optional<services::DailyRun> daily) override { dailyToPlay_ = std::move(daily); }
    std::optional<services::DailyRun> dailyToPlay() const override { return dailyToPlay_; }
    void requestBoard(const services::BoardKey& key) override;
    services::WorldBoard board(const services::BoardKey& key) const override;
    std::string playerName() const override { return name_; }
    bool wantsName() const override { return !name_.empty() && !nameAsked_; }
    void askedForName() override;
    void rename(std::string name) override;
    std::string recoveryCode() const override;
    void useRecoveryCode(std::string code) override;
    void deletePlayer() override;
    const services::PlayerAnswer& playerAnswer() const override { return answer_; }

private:
    enum class Ask { Run, Daily, DailyStart, BoardTop, BoardAround, Rename, Recover, Delete };
    struct Pending {
        Ask ask;
        std::size_t board = 0;   // BoardTop, BoardAround: the board's place in boards_
        std::string key;         // Recover: the key being tried
    };
    struct Queued {
        std::string record;
        std::optional<std::int64_t> daily;
        std::uint64_t ticket = 0;  // 0 for a run queued by an earlier session
    };
    struct Board {
        services::BoardKey key;
        services::WorldBoard board;
        std::vector<services::WorldRow> top, around;
        std::int64_t askedAtMs = -1;
        int waiting = 0;  // requests under way
    };
    struct Attempt {
        std::int64_t day = 0;
        std::uint64_t request = 0;   // under way
        std::optional<bool> ranked;
        std::string id;
    };

    std::uint64_t send(std::string method, std::string path, std::string body, Pending pending,
                       const std::string& key = {});
    void onAnswer(const engine::HttpAnswer& answer);
    void onRunAnswer(const engine::HttpAnswer& answer);
    void onBoardAnswer(const Pending& pending, const engine::HttpAnswer& answer);
    void onPlayerAnswer(const Pending& pending, const engine::HttpAnswer& answer);
    // Sends the oldest queued run when nothing else is on its way and no pause holds it.
    void pump();
    void askForDaily();
    void saveQueue();
    void loadQueue();
    const std::string& ensureKey();
    void setName(std::string name);
    void traceRun(std::string_view op, std::int64_t rank = 0);
    void changed() { ++version_; }
    Board& boardFor(const services::BoardKey& key);
    std::int64_t nowMs() const { return engine_.now().wholeMs(); }

    engine::Engine& engine_;
    storage::ValueFiles& values_;
    ScoresSetup setup_;
    std::uint64_t version_ = 1;
    std::string key_;   // 64 hex digits, or empty before the first run
    std::string name_;
    bool nameAsked_ = false;
    std::vector<Queued> queue_;
    std::uint64_t sending_ = 0;          // the run request under way
    std::int64_t retryAtMs_ = 0;         // no run goes out before this game time
    int silentTries_ = 0;                // sends in a row the service did not answer
    std::uint64_t nextTicket_ = 0;
    std::map<std::uint64_t, services::RunFate> fates_;
    std::map<std::uint64_t, Pending> pending_;  // by request
    std::optional<services::DailyRun> daily_, dailyToPlay_;
    std::int64_t dailyAskedAtMs_ = -1;
    bool dailyAsking_ = false;
    Attempt attempt_;
    std::vector<Board> boards_;
    services::PlayerAnswer answer_;
    int runsWritten_ = 0;  // --runs-out
};

// The player's key as a code to type on another device: base32, upper case, in groups of
// four; and back (blanks and dashes ignored, either case). Empty for what is no key.
std::string recoveryCodeOf(const std::string& hexKey);
std::string keyOfRecoveryCode(std::string_view code);

}  // namespace gemwood::app
