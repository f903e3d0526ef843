#pragma once
#include "services/scores.hpp"

namespace gemwood::services {

// No scores service: nothing is available, sent or kept. For a game played where no service
// belongs (a replay of one run, a test of the rules).
class NoScores final : public Scores {
public:
    bool available() const override { return false; }
    std::uint64_t version() const override { return 0; }
    std::string_view status() const override { return {}; }
    std::uint64_t runFinished(FinishedRun) override { return 0; }
    std::optional<RunFate> fate(std::uint64_t) const override { return std::nullopt; }
    std::optional<DailyRun> daily() const override { return std::nullopt; }
    void beginDaily(std::int64_t) override {}
    std::optional<bool> dailyRanked() const override { return std::nullopt; }
    void playDailyNext(std::optional<DailyRun>) override {}
    std::optional<DailyRun> dailyToPlay() const override { return std::nullopt; }
    void requestBoard(const BoardKey&) override {}
    WorldBoard board(const BoardKey&) const override { return {}; }
    std::string playerName() const override { return {}; }
    bool wantsName() const override { return false; }
    void askedForName() override {}
    void rename(std::string) override {}
    std::string recoveryCode() const override { return {}; }
    void useRecoveryCode(std::string) override {}
    void deletePlayer() override {}
    const PlayerAnswer& playerAnswer() const override { return answer_; }

private:
    PlayerAnswer answer_;
};

}  // namespace gemwood::services
