#include "app/autoplay.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/hazards.hpp"
#include "services/scene_names.hpp"

namespace gemwood::app {
namespace {

using engine::Node;

constexpr std::int64_t kTapMs = 50;
constexpr std::int64_t kAfterTapMs = 300;
constexpr double kSteerGain = 0.012;  // g per unit of distance: converges without overshoot
constexpr double kMaxTilt = 0.35;
constexpr std::array<std::string_view, 4> kCollectibles{"gem1", "gem2", "star", "powerUp"};

struct Seen {
    bool visible = false;
    double x = 0, y = 0, alpha = 0;
};

Seen look(engine::Engine& e, std::string_view name) {
    Node n = e.display().findNamed(name);
    if (!n.valid() || !n.visible()) return {};
    return Seen{true, n.x(), n.y(), n.alpha()};
}

bool restingAt(const Seen& s, double y) { return s.visible && std::abs(s.y - y) < 0.5; }

bool seeks(const AutoplayOptions& o, std::string_view name) {
    return std::find(o.seek.begin(), o.seek.end(), name) != o.seek.end();
}

}  // namespace

Autoplay::Autoplay(AutoplayOptions options) : options_(std::move(options)) { random_.seed(options_.seed ^ 0x9E3779B9u); }

void Autoplay::tap(engine::Engine& e, double x, double y) {
    engine::ScriptCommand c;
    c.timeMs = e.now().wholeMs();
    c.kind = engine::InputKind::Touch;
    c.phase = engine::TouchPhase::Began;
    c.x = x;
    c.y = y;
    e.input(c);
    touchX_ = x;
    touchY_ = y;
    releaseAtMs_ = c.timeMs + kTapMs;
    quietUntilMs_ = c.timeMs + kAfterTapMs;
}

void Autoplay::tilt(engine::Engine& e, double g) {
    g = std::clamp(g, -kMaxTilt, kMaxTilt);
    if (std::abs(g - lastTilt_) < 0.005) return;
    lastTilt_ = g;
    engine::ScriptCommand c;
    c.timeMs = e.now().wholeMs();
    c.kind = engine::InputKind::Tilt;
    c.gravity = std::round(g * 1000) / 1000;
    e.input(c);
}

void Autoplay::operator()(engine::Engine& e) {
    const std::int64_t now = e.now().wholeMs();
    if (releaseAtMs_ >= 0) {
        if (now < releaseAtMs_) return;
        engine::ScriptCommand c;
        c.timeMs = now;
        c.kind = engine::InputKind::Touch;
        c.phase = engine::TouchPhase::Ended;
        c.x = touchX_;
        c.y = touchY_;
        e.input(c);
        releaseAtMs_ = -1;
    }
    if (e.widgets().alertOpen()) {
        engine::ScriptCommand c;
        c.timeMs = now;
        c.kind = engine::InputKind::Alert;
        c.button = chance(50) ? 2 : 3;  // remind me later, or no thanks
        e.input(c);
        return;
    }
    if (now < quietUntilMs_ || e.scenes().changing()) return;
    const std::string_view scene = e.scenes().currentName();
    if (scene == services::kMainGameScene.text) playGameScene(e);
    else if (scene == services::kOptionsScene.text) playOptions(e);
    else if (scene == services::kHelpScene.text) tap(e, 62, 299);
    else if (scene == services::kCreditsScene.text) tap(e, 240, 160);
}

void Autoplay::playGameScene(engine::Engine& e) {
    const std::int64_t now = e.now().wholeMs();
    const Seen playNow = look(e, "playNowButton");
    if (restingAt(playNow, 248)) {
        // Now and then the menu leads to the options first.
        if (wantsOptions_ && e.display().findNamed("themesButton").valid()) {
            wantsOptions_ = false;
            optionTaps_ = 0;
            tap(e, 330, 174);
            return;
        }
        tap(e, 240, 248);
        return;
    }
    const Seen tryAgain = look(e, "tryAgainButton");
    if (restingAt(tryAgain, 248)) {
        tilt(e, 0);
        nextPauseMs_ = -1;
        if (chance(15)) {
            wantsOptions_ = chance(50);
            tap(e, 62, 299);  // the results' menu button
        } else {
            tap(e, 240, 248);
        }
        return;
    }
    const Seen pause = look(e, "pauseOverlay");
    if (pause.visible) {
        if (resumeAtMs_ < 0) resumeAtMs_ = now + random_.uniform(600, 2000);
        if (now >= resumeAtMs_) {
            resumeAtMs_ = -1;
            tap(e, 240, 160);
        }
        return;
    }
    const Seen player = look(e, "player");
    const Seen counter = look(e, "scoreCounter");
    if (!player.visible || !counter.visible) return;
    if (nextPauseMs_ < 0) nextPauseMs_ = now + random_.uniform(15000, 45000);
    if (now >= nextPauseMs_ && options_.seek.empty()) {
        nextPauseMs_ = -1;
        tap(e, 240, 160);
        return;
    }
    steer(e);
}

void Autoplay::steer(engine::Engine& e) {
    const Seen player = look(e, "player");
    double targetX = player.x;
    double bestCost = 1e9;
    auto consider = [&](std::string_view name) {
        const Seen s = look(e, name);
        if (!s.visible || s.alpha <= 0) return;
        if (s.y > player.y + 10 || s.y < -40) return;  // passed, or not on screen yet
        const double cost = (player.y - s.y) + std::abs(s.x - player.x) * 0.5;
        if (cost < bestCost) {
            bestCost = cost;
            targetX = s.x;
        }
    };
    if (options_.seek.empty())
        for (auto name : kCollectibles) consider(name);
    else
        for (const auto& name : options_.seek) consider(name);

    // Keep out of the way of what is about to run into the player.
    for (const game::HazardKind& kind : game::kHazardKinds) {
        const std::string_view name = kind.name;
        if (seeks(options_, name)) continue;
        const Seen h = look(e, name);
        if (!h.visible) continue;
        if (h.y < player.y - 120 || h.y > player.y + 30) continue;
        const double gap = targetX - h.x;
        if (std::abs(h.x - player.x) < 45 || std::abs(gap) < 45) {
            const double left = h.x - 70, right = h.x + 70;
            targetX = (right > 455 || (left > 25 && std::abs(left - player.x) < std::abs(right - player.x))) ? left : right;
        }
    }
    tilt(e, (player.x - targetX) * kSteerGain);
}

void Autoplay::playOptions(engine::Engine& e) {
    // A few changes, then back to the game through the menu button.
    static constexpr std::array<std::array<double, 2>, 4> kSelectors{{{240, 182}, {110, 182}, {369, 176}, {204, 259}}};
    if (optionTaps_ < 3) {
        const auto& at = kSelectors[static_cast<std::size_t>(random_.uniform(0, static_cast<int>(kSelectors.size()) - 1))];
        ++optionTaps_;
        tap(e, at[0], at[1]);
        return;
    }
    optionTaps_ = 0;
    tap(e, 62, 299);
}

}  // namespace gemwood::app
