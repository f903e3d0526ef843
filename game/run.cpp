/*
 * Takes a run from reset to report. resetRun rebuilds the state and sets a timer for startPlay,
 * runFrame moves the world on while the run is played, and reportRun packs the ended run into a
 * record. Two flags in game.run, isPlaying and isAttract, choose the branch a frame takes. The
 * seed, settings and input capture fixed by resetRun are what reportRun reads later, so a report
 * has to follow a reset.
 */
#include "game/run.hpp"

#include "game/game.hpp"

namespace gemwood::game {
namespace {

constexpr engine::Color kNoticedBestColor{234, 63, 168, 255};

// With a stored best of 120, a score of 120 changes nothing, while 121 shows the notice and
// recolours the label. From the next frame on the label follows the score.
void highScoreStep(Game& game) {
    if (game.daily) return;  // the daily's best is the world's board, not this device's
    auto& run = game.run;
    if (!run.highScoreNoticed) {
        if (game.score() > game.settings.bestScore) {
            run.highScoreNoticed = true;
            game.hud.showNotice(game.ctx, "New High Score!");
            game.hud.setBestLabelColor(kNoticedBestColor);
        }
        return;
    }
    game.hud.setBestLabel(game.score());
}

void unlockStep(Game& game) {
    const std::int64_t level = game.settings.unlockedItems;
    const std::int64_t raised = unlockLevelFor(level, game.score());
    // Without this return the event and the notice would go out on each playing frame, not just
    // when the level changes.
    if (raised == level) return;
    game.settings.unlockedItems = raised;
    game.publish(UnlockEvent{raised});
    game.hud.showNotice(game.ctx, "Unlocked New Item!");
}

// Runs from the timer set in resetRun. Physics, paused there, starts together with the flag that
// opens the playing branch of runFrame.
void startPlay(Game& game) {
    game.run.isAttract = false;
    game.run.isPlaying = true;
    game.ctx.physics().start();
    game.publish(RunEvent{RunOp::Start});
}

}  // namespace

void runFrame(Game& game) {
    auto& run = game.run;
    if (run.isPlaying) {
        run.isAttract = false;
        ++run.playedFrames;
        moveTrees(game);
        moveGrass(game);
        moveGems(game);
        movePowerUp(game);
        moveCheckpoint(game);
        moveStar(game);
        moveHazards(game, false);
        highScoreStep(game);
        if (game.player.electroBubble.visible())
            game.player.electroBubble.setPosition(game.player.sprite.x(), game.player.sprite.y());
        unlockStep(game);
    }
    // A separate test, not an else: the playing branch has cleared isAttract by now, so play wins
    // if both flags were set.
    if (run.isAttract) {
        run.isPlaying = false;
        moveTrees(game);
        moveGrass(game);
        moveGems(game);
        moveStar(game);
        moveHazards(game, true);
    }
}

void resetRun(Game& game) {
    auto& ctx = game.ctx;
    auto& run = game.run;
    game.publish(RunEvent{RunOp::Reset});
    ctx.removeTiltListener("onTilt");
    game.setScore(0);
    // Neither the menu's scrolling nor a run before goes on into this one: until play starts
    // the world stands still, with nothing to touch.
    run = RunState{};
    ctx.physics().pause();
    // The assignment of a fresh RunState wipes these fields, so they are filled in after it.
    run.daily = game.daily ? std::optional<std::int64_t>(game.daily->number) : std::nullopt;
    // A daily's seed comes first, then a seed set beforehand, then a random one. The next line
    // drops the preset seed even when a daily took its place.
    run.seed = game.daily ? game.daily->seed : game.nextSeed ? *game.nextSeed : ctx.random().next32();
    game.nextSeed.reset();
    if (game.daily) game.services.scores.beginDaily(game.daily->number);
    game.online.rankPlate.hide();
    game.online.nameEntry.close();
    game.publish(HeartsEvent{run.hearts});
    game.hud.heart1.setAlpha(1);
    game.settings.gameMoveSpeed = game.settings.defaultMoveSpeed;  // also undoes the menu's slow scrolling
    game.settings.oldUnlocked = game.settings.unlockedItems;
    // runSettingsOf reads oldUnlocked, so the line above must come first. The copy keeps the
    // starting level even if unlockStep raises unlockedItems during the run.
    game.runSettings = runSettingsOf(game.settings);
    game.hud.setBestLabelColor(game.settings.theme->bestLabel);
    engine::Random worldRandom;
    worldRandom.seed(run.seed);
    game.tables.restart(worldRandom);
    resetStrips(game);
    resetPlayer(game);
    resetGems(game);
    resetTufts(game);
    resetParkedCollectibles(game);
    resetHazards(game);
    game.results.recordsWritten = false;
    hideMenuAndResults(game);
    ctx.after(kCollectDelayMs, [&ctx] { ctx.device().collectGarbage(); });
    ctx.device().setIdleTimer(false);
    ctx.after(kStartPlayDelayMs, [&game] { startPlay(game); });
    ctx.addTiltListener("onTilt", [&game](const engine::TiltEvent& e) { onTilt(game, e); });
    ctx.addTouchListener("onPauseTouch", [&game](const engine::TouchEvent& t) { onPauseTouch(game, t); });
    game.pause.listening = true;
    game.player.sprite.show();
    ctx.captureInputsFromNextTick();
}

void reportRun(Game& game) {
    engine::InputCapture capture = game.ctx.takeInputCapture();
    // A run longer than a record may be, or one whose settings a record cannot carry, stays
    // this device's own.
    const std::int64_t ticks = game.ctx.tick() - capture.startTick;
    // A run captured from tick 1000 and ended at tick 1600 has 600 ticks. runSettings is empty
    // when runSettingsOf found an unlock level outside the known range.
    if (!game.runSettings || capture.startTick == 0 || capture.overflowed || ticks < 1 || ticks > kMaxRunTicks) return;
    RunRecord record;
    record.rules = std::string(rulesVersion());
    record.seed = game.run.seed;
    record.daily = game.run.daily;
    record.settings = *game.runSettings;
    // The position of the first captured tick within its second: at 60 ticks a second, tick 125
    // would give 5.
    record.phase = static_cast<int>(capture.startTick % engine::Time::kTicksPerSecond);
    record.tilt = capture.tilt;
    record.ticks = ticks;
    record.inputs = std::move(capture.bytes);
    record.claimed = RunResult{game.score(), game.run.runGems, game.run.runBestCombo, game.run.playedMs(), game.run.endedBy};
    game.run.ticket = game.services.scores.runFinished(services::FinishedRun{formatRunRecord(record), game.run.daily});
}

}  // namespace gemwood::game
