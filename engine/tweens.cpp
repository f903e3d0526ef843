/*
 * Moves display nodes from their current values to target values over game time. to() records the
 * start values and the clock, update() turns elapsed time into progress, and apply() writes the
 * eased values to the node. Cancelled, finished and orphaned tweens are only flagged as done;
 * update() erases them at its end, so indices stay valid while completion callbacks run.
 */
#include "engine/tweens.hpp"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
constexpr std::size_t kTweensReserved = 256;
}  // namespace

Tweens::Tweens(Display& display) : display_(display) { tweens_.reserve(kTweensReserved); }

double ease(Easing easing, double p) {
    p = std::clamp(p, 0.0, 1.0);
    switch (easing) {
        case Easing::Linear: return p;
        case Easing::InOutExpo:
            // In-out exponential: 2^(20p - 10) / 2 for the first half, 1 - 2^(-20p + 10) / 2
            // for the second. The curve only approaches 0 and 1, so the ends are pinned.
            if (p <= 0) return 0;
            if (p >= 1) return 1;
            // Both halves mirror each other: p 0.25 gives 2^-5 / 2 = 0.015625 and p 0.75 gives
            // 0.984375.
            if (p < 0.5) return std::pow(2.0, 20 * p - 10) / 2;
            return 1 - std::pow(2.0, -20 * p + 10) / 2;
    }
    return p;
}

Tweens::Id Tweens::to(Owner owner, Node node, std::int64_t durationMs, Easing easing, TweenTo target, Fn onComplete) {
    Tween t{nextId_++, owner, node.id(), now_, Time::ofMs(std::max<std::int64_t>(durationMs, 0)), easing,
            {}, {}, {}, {}, {}, std::move(onComplete), false};
    auto set = [](Prop& p, std::optional<double> to, double from) {
        if (to) p = Prop{true, from, *to};
    };
    set(t.x, target.x, node.x());
    set(t.y, target.y, node.y());
    set(t.alpha, target.alpha, node.alpha());
    set(t.xScale, target.xScale, node.xScale());
    set(t.yScale, target.yScale, node.yScale());
    tweens_.push_back(std::move(t));
    return tweens_.back().id;
}

void Tweens::cancel(Id id) {
    for (auto& t : tweens_)
        if (t.id == id) t.done = true;
}

void Tweens::cancelAll(Owner owner) {
    for (auto& t : tweens_)
        if (t.owner == owner) t.done = true;
}

std::size_t Tweens::active() const {
    return static_cast<std::size_t>(std::count_if(tweens_.begin(), tweens_.end(), [](const Tween& t) { return !t.done; }));
}

void Tweens::apply(Tween& t, double p) {
    Node node(&display_, t.node);
    const double e = ease(t.easing, p);
    // The target itself is returned at the end, since the sum could miss it by rounding. Linear
    // from 10 to 30 at p 0.25 gives 15.
    auto value = [&](const Prop& prop) { return p >= 1 ? prop.to : prop.from + (prop.to - prop.from) * e; };
    if (t.x.on) node.setX(value(t.x));
    if (t.y.on) node.setY(value(t.y));
    if (t.alpha.on) node.setAlpha(value(t.alpha));
    // Scale is set as a pair, so an axis without a target gets its current value back.
    if (t.xScale.on || t.yScale.on)
        node.setScale(t.xScale.on ? value(t.xScale) : node.xScale(), t.yScale.on ? value(t.yScale) : node.yScale());
}

void Tweens::update() {
    // Only the tweens that exist now; those made by a completion start on the next tick.
    const std::size_t count = tweens_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Tween& t = tweens_[i];
        if (t.done) continue;
        if (!Node(&display_, t.node).valid()) {
            t.done = true;
            continue;
        }
        const Time elapsed = now_ - t.start;
        const bool finished = elapsed >= t.duration;
        const double p = finished ? 1.0 : static_cast<double>(elapsed.units()) / static_cast<double>(t.duration.units());
        apply(t, p);
        if (finished) {
            t.done = true;
            if (t.onComplete) {
                // Moved out first, because the callback may add tweens and so relocate the list's
                // elements while it runs; `t` is not used afterwards.
                Fn fn = std::move(t.onComplete);
                fn();
            }
        }
    }
    std::erase_if(tweens_, [](const Tween& t) { return t.done; });
}

}  // namespace engine
