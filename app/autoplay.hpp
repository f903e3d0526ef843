#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/steering.hpp"
#include "engine/engine.hpp"

namespace gemwood::app {

struct AutoplayOptions {
    std::uint64_t seed = 1;
    // Objects to steer to instead of the gems, stars and power-ups (a test's target: "bomb").
    std::vector<std::string> seek;
    // Run after run, never pausing or leaving for the menus (the balance figures' player).
    bool focused = false;
};

// A player made of code. It looks only at what a player sees (where the named objects are
// on the screen, and which are shown) and plays only through the inputs a player has
// (tilt and touches): it presses play, steers as a player who plans (see Steering), pauses
// now and then, and after a game over tries again or, sometimes, goes to the menu and from
// there to the help page or the options (and their credits) and back. Its choices come
// from its own seeded generator.
class Autoplay {
public:
    explicit Autoplay(AutoplayOptions options);
    // One look and one decision per tick.
    void operator()(engine::Engine& engine);

private:
    void tap(engine::Engine& engine, double x, double y);
    void tilt(engine::Engine& engine, double g);
    void playGameScene(engine::Engine& engine);
    void playOptions(engine::Engine& engine);
    // Starts a run from the menu or the results, forgetting what the last run showed.
    void startRun(engine::Engine& engine);
    bool chance(int percent) { return random_.uniform(1, 100) <= percent; }

    AutoplayOptions options_;
    engine::Random random_;
    std::int64_t releaseAtMs_ = -1;
    double touchX_ = 0, touchY_ = 0;
    std::int64_t quietUntilMs_ = 0;  // waits after a tap before the next decision
    double lastTilt_ = 0;
    std::int64_t nextPauseMs_ = -1;
    std::int64_t resumeAtMs_ = -1;
    int optionTaps_ = 0;
    enum class Detour { None, Options, Help };
    Detour detour_ = Detour::None;
    bool creditsSeen_ = false;
    int menuVisits_ = 0, optionsVisits_ = 0;
    std::string scene_;
    std::int64_t sceneSinceMs_ = 0;
    Steering steering_;
};

}  // namespace gemwood::app
