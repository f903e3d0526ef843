/*
 * Drives the scene frame by frame and prepares each new run. runFrame moves the world in one of
 * two modes, play or attract, chosen by flags in RunState. resetRun restores the starting state
 * and hooks up the input, but play begins only when its delayed startPlay sets isPlaying and
 * starts the physics.
 */
#include "game/run.hpp"

#include "game/game.hpp"

namespace gemwood::game {
namespace {

constexpr engine::Color kNoticedBestColor{234, 63, 168, 255};

void highScoreStep(Game& game) {
    auto& run = game.run;
    // The notice comes once per run, on the first frame above the old best. From the next frame
    // on, the label follows the score.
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
    if (raised == level) return;
    // Raised in the settings at once, so later frames do not announce it again; the file is
    // written with the run's records. A jump over several levels gives one notice.
    game.settings.unlockedItems = raised;
    game.publish(UnlockEvent{raised});
    game.hud.showNotice(game.ctx, "Unlocked New Item!");
}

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
        // Cleared here so that the attract branch below cannot also run in this frame and move the
        // world twice.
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
    // Kept across the wipe so that a run started from the menu goes on scrolling in attract mode
    // until startPlay. After a game over both are false and the world waits still.
    const bool attract = run.isAttract, playing = run.isPlaying;
    run = RunState{};
    run.isAttract = attract;  // the flags are left to startPlay
    run.isPlaying = playing;
    game.publish(HeartsEvent{run.hearts});
    game.hud.heart1.setAlpha(1);
    game.settings.gameMoveSpeed = game.settings.defaultMoveSpeed;  // also undoes the menu's slow scrolling
    // Noted before play so that gameOver can tell what this run unlocked.
    game.settings.oldUnlocked = game.settings.unlockedItems;
    game.hud.setBestLabelColor(game.settings.theme->bestLabel);
    // Comes before the resets, so that the positions they draw come from the new batch.
    game.tables.refill(ctx.random());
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
    // Readings may arrive during the start delay, but onTilt ignores them until isPlaying is set.
    ctx.addTiltListener("onTilt", [&game](const engine::TiltEvent& e) { onTilt(game, e); });
    ctx.addTouchListener("onPauseTouch", [&game](const engine::TouchEvent& t) { onPauseTouch(game, t); });
    game.pause.listening = true;
    game.player.sprite.show();
}

}  // namespace gemwood::game
