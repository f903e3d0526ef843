/*
 * Builds, scrolls, launches and pays out the two gems, the star, the power-up and the checkpoint
 * bar. Each object is built once and then reused: the move functions carry it down the screen and
 * park it above again, and launchCollectibles sends the star, power-up and bar on their way. A
 * contact with the player passes through onContact, which runs the matching collect function a
 * moment later. The "on the move" flags link these parts, and the lane and kind tables are shared
 * sequences, so the order of draws matters. The build functions must run before the others, since
 * they fill in the nodes.
 */
#include "game/collectibles.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "game/game.hpp"

namespace gemwood::game {
namespace {

using engine::BodyShape;
using engine::BodyType;
using engine::CollisionEvent;
using engine::Node;

void collectGem(Game& game, Node gem) {
    auto& run = game.run;
    // Alpha 0 also marks the gem as collected: moveGems breaks the combo only for a gem that
    // arrives at the bottom with alpha 1.
    gem.setAlpha(0);  // stays visible and travelling, transparent, until it is recycled
    game.playEffect(Sound::Gem);
    // Uses the combo before this gem is counted. With 3 tree cycles the first gem gives 10 + 0 + 3
    // = 13 and the third in a row 10 + 200 + 3 = 213.
    const int points = 10 + 100 * run.combo + run.treeCycles;
    ++run.combo;
    ++run.runGems;
    // A single gem is no combo yet: the panel and the run's best start with the second.
    if (run.combo >= 2) {
        game.hud.comboText.setText("Combo " + std::to_string(run.combo) + "x");
        game.hud.setComboPanelVisible(true);
        run.runBestCombo = std::max(run.runBestCombo, run.combo);
    }
    game.publish(CollectEvent{"gem", points});
    game.addScore(points);
    game.hud.showScorePopup(game.ctx, game.hud.gemPopup, std::to_string(points), gem.x(), gem.y());
    // With its body off, the transparent gem cannot be collected again; moveGems turns it back on
    // when it recycles the gem.
    game.setBodyActive(gem, false);
}

void collectStar(Game& game) {
    auto& c = game.collectibles;
    game.playEffect(Sound::Gem);
    // The flag must be cleared as well as the node hidden, because moveLaunched shows and arms the
    // star again on each call while the flag is set.
    c.starOnTheMove = false;
    c.star.hide();
    game.setBodyActive(c.star, false);
    // Worth nothing before the first tree cycle; with 4 cycles it gives 40.
    const int points = 10 * game.run.treeCycles;
    game.publish(CollectEvent{"star", points});
    game.addScore(points);
    game.hud.showScorePopup(game.ctx, game.hud.starPopup, std::to_string(points), c.star.x(), c.star.y());
}

void collectPowerUp(Game& game) {
    auto& c = game.collectibles;
    game.setBodyActive(c.powerUp, false);
    c.powerUp.hide();
    game.playEffect(Sound::Pickup);
    game.hud.flashScreen(game.ctx, Flash::Pickup);
    c.powerUpOnTheMove = false;
    game.publish(CollectEvent{"powerUp", kPowerUpPoints});
    game.addScore(kPowerUpPoints);
    const PowerUp& powerUp = kPowerUps[c.powerUpKind];
    game.publish(PowerUpEvent{powerUp.name});
    powerUp.effect(game);
    game.hud.showNotice(game.ctx, powerUp.notice);
    // The new kind is rolled last, once the effect and the notice of the collected kind have been
    // used.
    rollPowerUpKind(game);
}

void reachCheckpoint(Game& game) {
    auto& c = game.collectibles;
    game.playEffect(Sound::Checkpoint);
    c.checkpointOnTheMove = false;
    game.setBodyActive(c.checkpoint, false);  // it stays visible
    // Counted before the bonus is worked out, so the first checkpoint is number 1.
    const int n = ++game.run.checkpointsReached;
    const int bonus = checkpointBonus(n);
    std::array<char, 48> notice{};  // too long for a short string: made on the stack
    std::snprintf(notice.data(), notice.size(), "Checkpoint Reached! +%d", bonus);
    game.hud.showNotice(game.ctx, notice.data());
    game.addScore(bonus);
    // The speed changes before the event is published, so that listeners see the new value.
    game.settings.gameMoveSpeed = speedAfterCheckpoint(game.settings.gameMoveSpeed, *game.settings.difficulty);
    game.publish(CheckpointEvent{n, bonus, game.settings.gameMoveSpeed});
}

// Every collectible reports contacts the same way: only the player's, acted on 1 ms later.
engine::CollisionListener onContact(Game& game, void (*effect)(Game&, Node), Node self, bool onlyWhilePlaying) {
    // `game` is held by reference and must outlive the listener and its timer; the node is held by
    // value. Whether the run is playing is checked at the contact, not again when the effect runs.
    return [&game, effect, self, onlyWhilePlaying](const CollisionEvent& e) {
        if (!game.touchedByPlayer(e)) return;
        if (onlyWhilePlaying && !game.run.isPlaying) return;
        game.ctx.after(kContactEffectDelayMs, [&game, effect, self] { effect(game, self); });
    };
}

// `active` says whether the body can be touched from the start: true for gems, which fall at once,
// false for objects that wait for a launch.
Node buildObject(Game& game, Node node, std::string_view name, const BodyShape& shape, bool active,
                 engine::CollisionListener listener) {
    node.setName(name);
    game.ctx.physics().addBody(node, BodyType::Dynamic, shape, kObjectFilter, std::move(listener));
    game.ctx.physics().setActive(node, active);
    return node;
}

}  // namespace

// Flat for the first four checkpoints, then growing: the 4th gives 3000, the 5th 3000 * 2 = 6000,
// the 6th 9000.
int checkpointBonus(int n) { return n < 5 ? kCheckpointBonus : kCheckpointBonus * (n - 3); }

double speedAfterCheckpoint(double speed, const Difficulty& difficulty) {
    // Each checkpoint brings the signed speed nearer to zero, but never too near.
    const double slower = speed + difficulty.checkpointSlowing;
    // A step that would pass the limit is dropped whole, not cut to fit. With a slowing of 0.5, -4
    // becomes -3.5, but -2.2 would become -1.7 and so stays -2.2.
    return std::abs(slower) >= kSlowestScrollSpeed ? slower : speed;
}

void buildCheckpoint(Game& game) {
    auto& c = game.collectibles;
    c.checkpoint = game.ctx.display().newImage(game.group, "checkpoint.png", 480, 28);
    c.checkpoint.setPosition(kCheckpointX, kCheckpointParkY);
    c.checkpoint.hide();
    buildObject(game, c.checkpoint, "checkpoint", BodyShape::box(480, 28), false,
                onContact(game, [](Game& g, Node) { reachCheckpoint(g); }, c.checkpoint, false));
}

void buildGems(Game& game) {
    const Theme& theme = *game.settings.theme;
    static constexpr std::array<std::string_view, 2> kNames{"gem1", "gem2"};
    // Different heights keep the two gems from arriving together.
    static constexpr std::array<double, 2> kBuildY{-100, -300};
    for (std::size_t i = 0; i < 2; ++i) {
        Node gem = game.ctx.display().newSprite(game.group, theme.gemFrames, 28, 28);
        gem.setPosition(game.tables.laneX.next(), kBuildY[i]);
        gem.setFrame(game.tables.kindRoll.next());
        // The body is smaller than the 28 x 28 picture, so a gem must be overlapped a little
        // before it counts.
        buildObject(game, gem, kNames[i], BodyShape::box(18, 16), true, onContact(game, collectGem, gem, false));
        game.collectibles.gems[i] = gem;
    }
}

void buildStar(Game& game) {
    auto& c = game.collectibles;
    c.star = game.ctx.display().newImage(game.group, game.settings.theme->star, 30, 30);
    c.star.setPosition(game.tables.laneX.next(), kStarParkY);
    c.star.hide();
    buildObject(game, c.star, "star", BodyShape::circle(12), false,
                onContact(game, [](Game& g, Node) { collectStar(g); }, c.star, false));
}

void buildPowerUp(Game& game) {
    auto& c = game.collectibles;
    std::array<std::string_view, kPowerUps.size()> frames{};
    // The images are added in the order of the kinds, so kind i is shown by frame i + 1;
    // rollPowerUpKind relies on this.
    for (std::size_t i = 0; i < kPowerUps.size(); ++i) frames[i] = kPowerUps[i].pickupImage;
    c.powerUp = game.ctx.display().newSprite(game.group, frames, 30, 30);
    c.powerUp.setPosition(game.tables.laneX.next(), kPowerUpParkY);
    c.powerUp.hide();
    c.powerUpKind = 0;
    // The only collectible here that ignores contacts while the run is not playing.
    buildObject(game, c.powerUp, "powerUp", BodyShape::circle(14), false,
                onContact(game, [](Game& g, Node) { collectPowerUp(g); }, c.powerUp, true));
}

void moveGems(Game& game) {
    const double speed = game.settings.gameMoveSpeed;
    // The scroll speed is negative, so subtracting it moves things down: at -4, a gem at 348
    // reaches 352 and is recycled in the same call.
    for (Node gem : game.collectibles.gems) gem.setY(gem.y() - speed);
    for (Node gem : game.collectibles.gems) {
        if (gem.y() < kGemBottom) continue;
        // A gem that leaves the field uncollected breaks the combo.
        if (gem.alpha() == 1) game.run.combo = 0;
        gem.setPosition(game.tables.laneX.next(), kGemParkY);
        // Must come after the combo test above, which needs to see the alpha the gem arrived with.
        if (!gem.visible() || gem.alpha() == 0) {
            gem.show();
            gem.setAlpha(1);
        }
        gem.setFrame(game.tables.kindRoll.next());
        game.setBodyActive(gem, true);
    }
}

namespace {

// A launched star or power-up travels, shown and armed, until its recycle height parks it
// at a new lane above the screen; true when it was parked.
bool moveLaunched(Game& game, Node object, bool& onTheMove, double bottom, double parkY) {
    if (!onTheMove) return false;
    // Shown and armed here on each call, so a launch needs only to set the position and the flag.
    object.show();
    game.setBodyActive(object, true);
    object.setY(object.y() - game.settings.gameMoveSpeed);
    if (object.y() < bottom) return false;
    onTheMove = false;
    object.hide();
    game.setBodyActive(object, false);
    object.setPosition(game.tables.laneX.next(), parkY);
    return true;
}

}  // namespace

void moveStar(Game& game) {
    auto& c = game.collectibles;
    moveLaunched(game, c.star, c.starOnTheMove, kStarBottom, kStarParkY);
}

void movePowerUp(Game& game) {
    auto& c = game.collectibles;
    // A missed power-up gets a new kind here and a collected one in collectPowerUp, so the kind is
    // rolled again after either ending.
    if (moveLaunched(game, c.powerUp, c.powerUpOnTheMove, kPowerUpBottom, kPowerUpParkY)) rollPowerUpKind(game);
}

void moveCheckpoint(Game& game) {
    auto& c = game.collectibles;
    Node bar = c.checkpoint;
    // This bar does not use moveLaunched because it has to stay in view after it was reached.
    // Launched at -280 with a speed of -4, it passes 410 on the 173rd call and is parked. From
    // then on the hidden bar drifts down through the branch below and stops past 410.
    if (c.checkpointOnTheMove) {
        bar.setY(bar.y() - game.settings.gameMoveSpeed);
        if (bar.y() >= kCheckpointBottom) {
            c.checkpointOnTheMove = false;
            bar.hide();
            game.setBodyActive(bar, false);
            bar.setPosition(kCheckpointX, kCheckpointParkY);
        }
    } else if (bar.y() < kCheckpointBottom) {
        // A parked or reached bar keeps travelling with the world, neither shown nor armed here.
        bar.setY(bar.y() - game.settings.gameMoveSpeed);
    }
}

void launchCollectibles(Game& game, Spawn spawn) {
    auto& c = game.collectibles;
    switch (spawn) {
        case Spawn::PowerUp:
            c.powerUp.setPosition(game.tables.laneX.next(), kPowerUpParkY);
            c.powerUpOnTheMove = true;
            return;
        case Spawn::Checkpoint:
            // Set again at each launch, because the parked bar has drifted away from its height.
            // It is also shown and armed here, since moveCheckpoint does neither.
            c.checkpoint.setPosition(kCheckpointX, kCheckpointParkY);
            c.checkpointOnTheMove = true;
            c.checkpoint.show();
            game.setBodyActive(c.checkpoint, true);
            return;
        case Spawn::Star:
            c.star.setPosition(game.tables.laneX.next(), kStarParkY);
            c.starOnTheMove = true;
            return;
        case Spawn::BigEnemy:
        case Spawn::Pond: return;
    }
}

void rollPowerUpKind(Game& game) {
    // The roll is only peeked at, and is used up just when the choice says so. The gems draw their
    // frames from the same table, so an extra draw would shift their kinds.
    const KindChoice choice = powerUpKindFor(game.settings.unlockedItems, game.tables.kindRoll.peek(), game.run.hearts);
    if (!choice.changes) return;
    if (choice.advancesRoll) game.tables.kindRoll.next();
    game.collectibles.powerUpKind = choice.kind;
    game.collectibles.powerUp.setFrame(static_cast<int>(choice.kind) + 1);
}

void resetGems(Game& game) {
    auto& c = game.collectibles;
    // Both heights lie past kGemBottom, so the next moveGems recycles the gems to the top and, as
    // their alpha is 1, sets the combo to 0.
    static constexpr std::array<double, 2> kResetY{420, 620};
    for (std::size_t i = 0; i < 2; ++i) {
        Node gem = c.gems[i];
        gem.setPosition(game.tables.laneX.next(), kResetY[i]);
        gem.show();
        gem.setAlpha(1);
        game.setBodyActive(gem, true);
    }
}

// Clears each flag along with hiding and disarming its object; a flag left set would bring the
// object back on the next move. The bar's height of 600 is past kCheckpointBottom, so
// moveCheckpoint leaves it there until a launch. The power-up draws its lane before the star does.
void resetParkedCollectibles(Game& game) {
    auto& c = game.collectibles;
    c.powerUp.setPosition(game.tables.laneX.next(), 520);
    c.powerUpOnTheMove = false;
    // Each run starts from the first kind, as a new scene does, whatever the last run rolled.
    c.powerUpKind = 0;
    // Frame 1 belongs to kind 0, so the picture and the effect agree again.
    c.powerUp.setFrame(1);
    c.powerUp.hide();
    game.setBodyActive(c.powerUp, false);
    game.player.electroBubble.hide();
    c.checkpoint.setPosition(kCheckpointX, 600);
    c.checkpointOnTheMove = false;
    c.checkpoint.hide();
    game.setBodyActive(c.checkpoint, false);
    c.star.setPosition(game.tables.laneX.next(), 720);
    c.starOnTheMove = false;
    c.star.hide();
    game.setBodyActive(c.star, false);
}

}  // namespace gemwood::game
