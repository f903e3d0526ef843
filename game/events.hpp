#pragma once
#include <cstdint>
#include <functional>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/trace.hpp"
#include "game/stats.hpp"

namespace gemwood::game {

// What the game's rules report as they act, as plain values. The trace writes them and the
// tests watch them; no rule depends on who listens.

// A hazard touched the player: what it cost, judged on the hearts the player had.
enum class HitEffect { Heart, End, Absorbed, Destroyed };
struct HitEvent {
    std::string_view by;  // the hazard's name
    HitEffect effect;
};
struct HeartsEvent {
    int hearts;  // what the player has now
};
struct CollectEvent {
    std::string_view what;  // "gem", "star" or "powerUp"
    int points;
};
struct PowerUpEvent {
    std::string_view kind;  // the power-up's name
};
struct CheckpointEvent {
    int n;         // the run's n-th
    int bonus;     // points
    double speed;  // the signed scroll speed after it, units a frame
};
struct UnlockEvent {
    std::int64_t level;
};
enum class RunOp { Reset, Start };
struct RunEvent {
    RunOp op;
};
struct GameOverEvent {
    std::int64_t score;
    int gems, bestCombo;
    std::int64_t playedMs;  // game time in play, pauses left out
    EndCause endedBy;
};
struct ResultsEvent {
    std::int64_t score, best;
    int gems;
    std::int64_t lifeGems;
    int bestCombo;
    std::string_view announcement;  // the unlock image shown before them, or empty
};
struct PauseEvent {
    bool paused;  // else resumed
};
// A paused run was touched and counts 3-2-1 before it goes on (the player's choice).
struct CountdownEvent {};
using GameEvent = std::variant<HitEvent, HeartsEvent, CollectEvent, PowerUpEvent, CheckpointEvent, UnlockEvent,
                               RunEvent, GameOverEvent, ResultsEvent, PauseEvent, CountdownEvent>;

// The scene's listeners to its rules, subscribed while it is built; publishing calls each
// in subscription order and allocates nothing.
class GameEvents {
public:
    using Listener = std::function<void(const GameEvent&)>;
    void subscribe(Listener listener) { listeners_.push_back(std::move(listener)); }
    void publish(const GameEvent& event) const {
        for (const auto& listener : listeners_) listener(event);
    }

private:
    std::vector<Listener> listeners_;
};

// Writes one event as its trace line.
void traceEvent(engine::Trace& trace, const GameEvent& event);

}  // namespace gemwood::game
