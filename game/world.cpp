/*
 * Builds and scrolls the scenery, and times the launches by it. The build functions create the
 * nodes and keep them in game.scenery, so they must run before the reset and move functions, which
 * only reposition those nodes. Each call of moveTrees or moveGrass shifts its pieces by
 * gameMoveSpeed and sends those that pass the bottom back above the top. When left1 does so,
 * moveTrees raises the spawn counters and scheduleSpawns launches the collectibles and hazards
 * that are due.
 */
#include "game/world.hpp"

#include "game/game.hpp"

namespace gemwood::game {

void buildBackground(Game& game) {
    auto& s = game.scenery;
    const Theme& images = *game.settings.theme;
    game.ctx.device().setBackdrop(images.backdrop);
    s.background = game.ctx.display().newImage(game.group, images.background, 480, 320);
    s.background.setPosition(240, 160);
    s.background.setName("background");
}

void buildGrass(Game& game) {
    const Theme& images = *game.settings.theme;
    static constexpr std::array<std::string_view, 3> kNames{"grass1", "grass2", "grass3"};
    for (std::size_t i = 0; i < game.scenery.tufts.size(); ++i) {
        engine::Node tuft = game.ctx.display().newImage(game.group, images.grass[i], kTuftW, kTuftH);
        tuft.setPosition(game.tables.laneX.next(), kTuftBuildY[i]);
        tuft.setName(kNames[i]);
        game.scenery.tufts[i] = tuft;
    }
}

void buildTrees(Game& game) {
    const Theme& images = *game.settings.theme;
    for (std::size_t i = 0; i < kTreeStrips.size(); ++i) {
        const TreeStrip& strip = kTreeStrips[i];
        engine::Node n = game.ctx.display().newImage(game.group, strip.left ? images.treesLeft : images.treesRight,
                                                     kStripW, kStripH);
        n.setPosition(strip.x, strip.buildY);
        n.setName(strip.name);
        game.scenery.strips[i] = n;
    }
}

void resetStrips(Game& game) {
    for (std::size_t i = 0; i < kTreeStrips.size(); ++i)
        game.scenery.strips[i].setPosition(kTreeStrips[i].x, kTreeStrips[i].resetY);
}

void resetTufts(Game& game) {
    for (std::size_t i = 0; i < game.scenery.tufts.size(); ++i) {
        game.scenery.tufts[i].setPosition(game.tables.laneX.next(), kTuftResetY[i]);
        game.scenery.tufts[i].show();
    }
}

// The speed is subtracted, so a negative gameMoveSpeed moves the strips down. At -4, left1 goes
// from its reset y of 32 to exactly 576 in 136 calls, which is not yet past the line; the next
// call brings it to 580 and it wraps.
void moveTrees(Game& game) {
    const double speed = game.settings.gameMoveSpeed;
    for (auto& strip : game.scenery.strips) strip.setY(strip.y() - speed);
    auto& run = game.run;
    // These names bind by position, so buildTrees must fill the strips in the order of
    // kTreeStrips.
    auto& [left1, left2, right1, right2] = game.scenery.strips;
    const int wrapPoints = game.settings.difficulty->wrapPoints;

    // The overshoot past the wrap line is dropped on purpose: the strips drift apart a little
    // over a run, which keeps the forest from looking tiled.
    if (left1.y() > kStripWrapY) {
        left1.setY(kStripParkY);
        ++run.treeCycles;
        // Raised before scheduleSpawns, so that this wrap already counts towards the launches
        // decided in it.
        for (int& counter : run.spawnCounters) ++counter;
        scheduleSpawns(game);
        if (wrapPoints != 0) game.addScore(wrapPoints);
        if (game.player.isInvisible) countInvincibility(game);
        if (run.combo < 2) game.hud.setComboPanelVisible(false);
    }
    if (left2.y() > kStripWrapY) {
        left2.setY(kStripParkY);
        if (wrapPoints != 0) game.addScore(wrapPoints);
        if (run.combo < 2) game.hud.setComboPanelVisible(false);
    }
    if (right1.y() > kStripWrapY) right1.setY(kStripParkY);
    if (right2.y() > kStripWrapY) right2.setY(kStripParkY);
}

void moveGrass(Game& game) {
    const double speed = game.settings.gameMoveSpeed;
    for (auto& tuft : game.scenery.tufts) tuft.setY(tuft.y() - speed);
    for (auto& tuft : game.scenery.tufts) {
        // A tuft wraps as soon as it reaches the line, where a strip must be past it. It then
        // takes a new lane, and shows again if it was hidden.
        if (tuft.y() < kTuftBottom) continue;
        tuft.setPosition(game.tables.laneX.next(), kTuftParkY);
        tuft.show();
    }
}

void scheduleSpawns(Game& game) {
    for (const auto& rule : kSpawnRules) {
        int& counter = game.run.spawnCounter(rule.spawn);
        // A locked rule leaves its counter alone, so the count is not restarted while the rule
        // waits for its unlock.
        if (rule.needsUnlock && game.settings.unlockedItems < 1) continue;
        if (counter < rule.launchAt) continue;
        // The count restarts at 1, not 0: a launchAt of 4 is reached again three wraps later.
        counter = 1;
        launchCollectibles(game, rule.spawn);
        launchHazards(game, rule.spawn);
    }
}

}  // namespace gemwood::game
