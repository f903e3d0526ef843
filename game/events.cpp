/*
 * Turns each game event into one line of the engine's trace. The caller hands over the event
 * variant, a visitor picks the overload for the type it holds, and that overload names the line
 * and passes a lambda that builds the JSON fields. No state is kept between events, so lines come
 * out in the order the events are published.
 */
#include "game/events.hpp"

namespace gemwood::game {
namespace {

std::string_view effectName(HitEffect effect) {
    switch (effect) {
        case HitEffect::Heart: return "heart";
        case HitEffect::End: return "end";
        case HitEffect::Absorbed: return "absorbed";
        case HitEffect::Destroyed: return "destroyed";
    }
    // Reached only by a value outside the enum. With no default case above, a compiler can still
    // warn when a new effect lacks its name.
    return "";
}

// Needs an overload for each type in GameEvent: std::visit does not compile if one is missing, so
// a new event cannot go untraced unnoticed.
struct TraceLine {
    engine::Trace& trace;
    void operator()(const HitEvent& e) const {
        trace.emit("hit", [&] { return engine::Json{{"by", e.by}, {"effect", effectName(e.effect)}}; });
    }
    void operator()(const HeartsEvent& e) const {
        trace.emit("hearts", [&] { return engine::Json{{"value", e.hearts}}; });
    }
    void operator()(const CollectEvent& e) const {
        trace.emit("collect", [&] { return engine::Json{{"what", e.what}, {"points", e.points}}; });
    }
    void operator()(const PowerUpEvent& e) const {
        trace.emit("powerup", [&] { return engine::Json{{"kind", e.kind}}; });
    }
    void operator()(const CheckpointEvent& e) const {
        trace.emit("checkpoint", [&] { return engine::Json{{"n", e.n}, {"bonus", e.bonus}, {"speed", e.speed}}; });
    }
    void operator()(const UnlockEvent& e) const {
        trace.emit("unlock", [&] { return engine::Json{{"level", e.level}}; });
    }
    void operator()(const RunEvent& e) const {
        trace.emit("run", [&] { return engine::Json{{"op", e.op == RunOp::Start ? "start" : "reset"}}; });
    }
    void operator()(const GameOverEvent& e) const {
        trace.emit("game_over", [&] {
            return engine::Json{{"score", e.score}, {"gems", e.gems}, {"bestCombo", e.bestCombo}};
        });
    }
    void operator()(const ResultsEvent& e) const {
        trace.emit("results", [&] {
            return engine::Json{{"score", e.score},       {"best", e.best},           {"gems", e.gems},
                                {"lifeGems", e.lifeGems}, {"bestCombo", e.bestCombo}, {"announcement", e.announcement}};
        });
    }
    // The line's name alone tells pausing from resuming; neither carries fields.
    void operator()(const PauseEvent& e) const { trace.emit(e.paused ? "pause" : "resume"); }
    void operator()(const CountdownEvent&) const { trace.emit("countdown"); }
};

}  // namespace

void traceEvent(engine::Trace& trace, const GameEvent& event) { std::visit(TraceLine{trace}, event); }

}  // namespace gemwood::game
