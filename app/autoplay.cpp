#include "app/autoplay.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "services/scene_names.hpp"

namespace gemwood::app {
namespace {

using engine::Node;

constexpr std::int64_t kTapMs = 50;
constexpr std::int64_t kAfterTapMs = 300;
constexpr std::int64_t kReadHelpMs = 1500;   // a look at the help page before going back
constexpr std::int64_t kLookAtCreditsMs = 1200;
constexpr double kMaxTilt = 0.4;
constexpr int kMenuAfterGameOverPercent = 20;  // else the results' try again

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

}  // namespace

Autoplay::Autoplay(AutoplayOptions options)
    : options_(std::move(options)),
      steering_(options_.seek, options_.seed, options_.seek.empty() ? kGoodPlayer : kFlawless) {
    random_.seed(options_.seed ^ 0x9E3779B9u);
}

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
    // The bot holds a phone: its tilt reaches the game as the sensor's, in whole steps.
    const int steps = engine::tiltSteps(std::clamp(g, -kMaxTilt, kMaxTilt));
    if (steps == engine::tiltSteps(lastTilt_)) return;
    lastTilt_ = engine::fromTiltSteps(steps);
    engine::ScriptCommand c;
    c.timeMs = e.now().wholeMs();
    c.kind = engine::InputKind::Sensor;
    c.gravity = lastTilt_;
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
    if (scene != scene_) {
        scene_ = scene;
        sceneSinceMs_ = now;
    }
    if (scene == services::kMainGameScene.text) playGameScene(e);
    else if (scene == services::kOptionsScene.text) playOptions(e);
    else if (scene == services::kHelpScene.text && now >= sceneSinceMs_ + kReadHelpMs) tap(e, 62, 299);
    else if (scene == services::kCreditsScene.text && now >= sceneSinceMs_ + kLookAtCreditsMs) tap(e, 240, 160);
}

void Autoplay::startRun(engine::Engine& e) {
    tilt(e, 0);
    steering_.forget();
    nextPauseMs_ = -1;
    tap(e, 240, 248);  // play now and try again both rest there
}

void Autoplay::playGameScene(engine::Engine& e) {
    const std::int64_t now = e.now().wholeMs();
    const Seen playNow = look(e, "playNowButton");
    if (restingAt(playNow, 248)) {
        // Now and then the menu leads to the options or the help page first.
        if (detour_ == Detour::Options && e.display().findNamed("themesButton").valid()) {
            detour_ = Detour::None;
            optionTaps_ = 0;
            tap(e, 330, 174);
            return;
        }
        if (detour_ == Detour::Help && e.display().findNamed("helpButton").valid()) {
            detour_ = Detour::None;
            tap(e, 427, 302);
            return;
        }
        startRun(e);
        return;
    }
    const Seen tryAgain = look(e, "tryAgainButton");
    if (restingAt(tryAgain, 248)) {
        if (!options_.focused && chance(kMenuAfterGameOverPercent)) {
            tilt(e, 0);
            // From the menu, the options and the help page in turn; a bot seeking a test's
            // targets leaves the options (and so the difficulty) as the test set them.
            detour_ = options_.seek.empty() && menuVisits_++ % 2 == 0 ? Detour::Options : Detour::Help;
            tap(e, 62, 299);  // the results' menu button
        } else {
            startRun(e);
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
    if (now >= nextPauseMs_ && options_.seek.empty() && !options_.focused) {
        nextPauseMs_ = -1;
        tap(e, 240, 160);
        return;
    }
    tilt(e, steering_.steer(e, lastTilt_));
}

void Autoplay::playOptions(engine::Engine& e) {
    // A few changes (theme, character, tilt, music, difficulty), then back to the game
    // through the menu button.
    static constexpr std::array<std::array<double, 2>, 5> kSelectors{
        {{240, 182}, {110, 182}, {369, 176}, {204, 259}, {240, 305}}};
    if (optionTaps_ < 3) {
        const auto& at = kSelectors[static_cast<std::size_t>(random_.uniform(0, static_cast<int>(kSelectors.size()) - 1))];
        ++optionTaps_;
        tap(e, at[0], at[1]);
        return;
    }
    optionTaps_ = 0;
    // Every other visit the credits, which lead back here; then the menu.
    if (!creditsSeen_ && optionsVisits_ % 2 == 1) {
        creditsSeen_ = true;
        tap(e, 418, 299);
        return;
    }
    ++optionsVisits_;
    creditsSeen_ = false;
    tap(e, 62, 299);
}

}  // namespace gemwood::app
