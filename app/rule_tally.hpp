#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/trace.hpp"

namespace gemwood::app {

// One rule of play that a long session should exercise: the trace event that shows it,
// and up to two fields that event must carry ("*" for any non-empty text).
struct RuleSign {
    std::string_view label;
    std::string_view ev;
    std::string_view key1 = {}, value1 = {};
    std::string_view key2 = {}, value2 = {};
};
inline constexpr std::array kRuleSigns{
    RuleSign{"power-up fire collected", "powerup", "kind", "fire"},
    RuleSign{"power-up invisible collected", "powerup", "kind", "invisible"},
    RuleSign{"power-up electro collected", "powerup", "kind", "electro"},
    RuleSign{"power-up heart collected", "powerup", "kind", "heart"},
    RuleSign{"bunny1 destroyed on contact", "hit", "by", "bunny1", "effect", "destroyed"},
    RuleSign{"bunny2 destroyed on contact", "hit", "by", "bunny2", "effect", "destroyed"},
    RuleSign{"bunny3 destroyed on contact", "hit", "by", "bunny3", "effect", "destroyed"},
    RuleSign{"bomb destroyed on contact", "hit", "by", "bomb", "effect", "destroyed"},
    RuleSign{"bigEnemy destroyed on contact", "hit", "by", "bigEnemy", "effect", "destroyed"},
    RuleSign{"protected player touched", "hit", "effect", "absorbed"},
    RuleSign{"heart lost", "hit", "effect", "heart"},
    RuleSign{"run ended by a hit", "hit", "effect", "end"},
    RuleSign{"checkpoint 1", "checkpoint", "n", "1"},
    RuleSign{"checkpoint 2", "checkpoint", "n", "2"},
    RuleSign{"checkpoint 3", "checkpoint", "n", "3"},
    RuleSign{"checkpoint 4", "checkpoint", "n", "4"},
    RuleSign{"checkpoint 5", "checkpoint", "n", "5"},
    RuleSign{"checkpoint 6", "checkpoint", "n", "6"},
    RuleSign{"unlock level 1 announced", "unlock", "level", "1"},
    RuleSign{"unlock level 2 announced", "unlock", "level", "2"},
    RuleSign{"unlock level 3 announced", "unlock", "level", "3"},
    RuleSign{"unlock level 4 announced", "unlock", "level", "4"},
    RuleSign{"unlock shown before the results", "results", "announcement", "*"},
    RuleSign{"game over", "game_over"},
    RuleSign{"pause", "pause"},
    RuleSign{"resume", "resume"},
    RuleSign{"scene maingame", "scene", "name", "maingame", "op", "shown"},
    RuleSign{"scene gotomainmenu", "scene", "name", "gotomainmenu", "op", "shown"},
    RuleSign{"scene optionsScreen", "scene", "name", "optionsScreen", "op", "shown"},
    RuleSign{"scene helpScreen", "scene", "name", "helpScreen", "op", "shown"},
    RuleSign{"scene creditsScreen", "scene", "name", "creditsScreen", "op", "shown"},
};

// Counts how often each rule of kRuleSigns happened, from the trace's events.
class RuleTally {
public:
    // Takes one trace event.
    void note(std::string_view ev, const engine::Json& fields);
    std::int64_t count(std::size_t rule) const { return counts_[rule]; }
    // The labels of the rules that never happened, in table order.
    std::vector<std::string_view> neverExercised() const;
    // The report: one line per rule with its count, then the verdict.
    std::string report() const;

private:
    std::array<std::int64_t, kRuleSigns.size()> counts_{};
};

}  // namespace gemwood::app
