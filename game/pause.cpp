/*
 * Halts a run and sets it going again, on a touch, a key or a system suspend. Touches and keys
 * meet in togglePause, which chooses between pausing, a short count and resuming at once, while a
 * suspend freezes the run without passing through it. Two values carry the state: run.isPlaying,
 * which the tilt and frame code also test, and pause.countdownLeft, which is above zero while a
 * count is under way. During that count the run still counts as not playing.
 */
#include "game/pause.hpp"

#include <array>
#include <cstdio>
#include <string_view>

#include "game/game.hpp"
#include "game/run.hpp"

namespace gemwood::game {
namespace {

// A count under way ends without resuming (a suspend came).
void stopCountdown(Game& game) {
    Pause& p = game.pause;
    if (p.countdownLeft == 0) return;
    // A step left pending would take the count from 0 to -1, which countDown treats as finished,
    // and the run would resume during the suspend.
    game.ctx.cancelTimer(p.countdownTimer);
    p.countdownLeft = 0;
    p.countdown.hide();
}

void showOverlay(Game& game, bool logLevel) {
    Pause& p = game.pause;
    p.overlay.toFront();
    p.overlay.show();
    for (engine::Node& mark : p.lockMarks) mark.toFront();
    const std::int64_t level = game.settings.unlockedItems;
    if (logLevel) {
        std::printf("unlocked items: %lld\n", static_cast<long long>(level));
        std::fflush(stdout);
    }
    // Level 2 shows the third and fourth marks, since 2 is below 3 and 4 but not below 1 or 2. A
    // level outside 0 to 4 shows none.
    if (level >= 0 && level <= kTopUnlockLevel)
        for (std::size_t i = 0; i < p.lockMarks.size(); ++i)
            if (level < static_cast<std::int64_t>(i) + 1) p.lockMarks[i].show();
}

// Steps shared by a pause and a suspend; the console line is the pause's own.
void freeze(Game& game, bool logLevel) {
    auto& ctx = game.ctx;
    // With this flag down, onTilt, toggleFrame and the playing branch of runFrame do nothing, even
    // if their calls keep coming.
    game.run.isPlaying = false;
    ctx.device().setIdleTimer(true);
    ctx.removeTiltListener("onTilt");
    showOverlay(game, logLevel);
    ctx.physics().pause();
    game.publish(PauseEvent{true});
}

void pauseRun(Game& game) {
    freeze(game, true);
    // Each volume is touched only when its setting is on; resumeRun restores them under the same
    // two tests.
    if (game.settings.musicOn) game.ctx.audio().setVolume(game.sounds.musicChannel, 0);
    if (game.settings.soundsOn) game.ctx.audio().setMasterVolume(0);
}

void resumeRun(Game& game) {
    auto& ctx = game.ctx;
    ctx.device().setIdleTimer(false);
    game.run.isPlaying = true;
    ctx.removeTiltListener("onTilt");
    ctx.addTiltListener("onTilt", [&game](const engine::TiltEvent& e) { onTilt(game, e); });
    Pause& p = game.pause;
    p.overlay.hide();
    for (engine::Node& mark : p.lockMarks) mark.hide();
    ctx.physics().start();
    if (game.settings.musicOn) ctx.audio().setVolume(game.sounds.musicChannel, game.musicLevel());
    if (game.settings.soundsOn) ctx.audio().setMasterVolume(1);
    game.publish(PauseEvent{false});
}

void countDown(Game& game) {
    Pause& p = game.pause;
    // startCountdown sets 4 and calls this at once: 3 shows "3", a second later 2 shows "2", then
    // 1 shows "1", and the step to 0 resumes the run, three seconds after the start.
    if (--p.countdownLeft <= 0) {
        p.countdownLeft = 0;
        p.countdown.hide();
        resumeRun(game);
        return;
    }
    static constexpr std::array<std::string_view, kCountdownSeconds> kNumbers{"1", "2", "3"};
    p.countdown.setText(kNumbers[static_cast<std::size_t>(p.countdownLeft - 1)]);
    p.countdownTimer = game.ctx.after(kCountdownStepMs, [&game] { countDown(game); });
}

// The overlay goes at once; the run goes on when the count reaches zero.
void startCountdown(Game& game) {
    Pause& p = game.pause;
    p.overlay.hide();
    for (engine::Node& mark : p.lockMarks) mark.hide();
    // One more than the seconds to count, because countDown takes one off before it shows a
    // number.
    p.countdownLeft = kCountdownSeconds + 1;
    p.countdown.toFront();
    p.countdown.show();
    game.publish(CountdownEvent{});
    countDown(game);
}

void togglePause(Game& game) {
    // Between the last heart and the game over the run is already over: nothing to resume.
    if (game.hazards.runEnded) return;
    // The count needs both its text, built only when the setting asked for it, and a visible
    // overlay; without either, the run resumes at once.
    if (game.run.isPlaying) pauseRun(game);
    else if (game.pause.countdownLeft > 0) return;  // already on its way back
    else if (game.pause.countdown.valid() && game.pause.overlay.visible()) startCountdown(game);
    else resumeRun(game);
}

}  // namespace

void buildPauseOverlay(Game& game) {
    auto& d = game.ctx.display();
    Pause& p = game.pause;
    p.overlay = d.newImage(game.group, "pauseoverlay.png", 440, 277);
    p.overlay.setPosition(240, 160);
    p.overlay.setName("pauseOverlay");
    p.overlay.hide();
    for (std::size_t i = 0; i < p.lockMarks.size(); ++i) {
        p.lockMarks[i] = d.newImage(game.group, "locked-pickup.png", 30, 30);
        p.lockMarks[i].setPosition(kPowerUps[i].lockMark.x, kPowerUps[i].lockMark.y);
        p.lockMarks[i].setName("lockMark" + std::to_string(i + 1));
        p.lockMarks[i].hide();
    }
    if (game.settings.comfort.resumeCountdown) {
        p.countdown = halfScaleText(game.ctx, game.group, "3", 160, engine::Color{255, 255, 255, 255});
        p.countdown.setPosition(240, 160);
        p.countdown.setName("resumeCountdown");
        p.countdown.hide();
    }
}

bool inPauseZone(double x, double y) {
    return x > kPauseZoneLeft && x < kPauseZoneRight && y > kPauseZoneTop && y < kPauseZoneBottom;
}

void onPauseTouch(Game& game, const engine::TouchEvent& touch) {
    // Only the start of a touch counts, or one tap could toggle again as the finger moves or
    // lifts.
    if (touch.phase != engine::TouchPhase::Began || !inPauseZone(touch.x, touch.y)) return;
    togglePause(game);
}

void onPauseKey(Game& game, const engine::KeyEvent& key) {
    if (!key.down || (key.key != "escape" && key.key != "p" && key.key != "pad_start")) return;
    // Only while a run's touch listener would listen: from the reset to the game over.
    if (!game.pause.listening) return;
    togglePause(game);
}

void onSystemEvent(Game& game, engine::SystemEvent event) {
    switch (event) {
        case engine::SystemEvent::Suspend:
            // Tested before isPlaying, which is still false during a count: the check below would
            // return and leave the timer to resume the run.
            if (game.pause.countdownLeft > 0) {  // the run stays paused, overlay and all
                stopCountdown(game);
                showOverlay(game, false);
                return;
            }
            if (!game.run.isPlaying) return;
            freeze(game, false);
            if (game.settings.musicOn) game.ctx.audio().setVolume(game.sounds.musicChannel, 0);
            return;
        case engine::SystemEvent::Exit:
            // A run that ended but has not shown its results yet keeps its records.
            if (game.hazards.runEnded) writeRecords(game);
            if (game.isDevice) game.ctx.device().quit();
            return;
        // Coming back changes nothing: a frozen run waits until the player toggles it.
        case engine::SystemEvent::Resume: return;
    }
}

}  // namespace gemwood::game
