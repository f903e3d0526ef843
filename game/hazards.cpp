/*
 * Builds, moves and resets the hazards of a run and applies what touching them does. Each row of
 * kHazardKinds holds fixed rules and the entry of the same index in game.hazards.all holds its
 * live state, so a row number is enough to find both. Contacts arrive from physics, go through
 * hit() to the rule for that kind, and from there to the hearts and possibly the end of the run.
 * Scroll speeds are negative, so subtracting them moves a hazard down the screen. Hiding or
 * disarming is undone by the movement code when a hazard recycles.
 */
#include "game/hazards.hpp"

#include <algorithm>
#include <string>

#include "game/game.hpp"
#include "game/results.hpp"

namespace gemwood::game {
namespace {

using engine::BodyShape;
using engine::BodyType;
using engine::CollisionEvent;
using engine::Node;

// Each of the five images is listed twice, so each is held for two of the ten animation frames.
constexpr std::array<std::string_view, 10> kPoofFrames{"poof-f1.png", "poof-f1.png", "poof-f2.png", "poof-f2.png",
                                                       "poof-f3.png", "poof-f3.png", "poof-f4.png", "poof-f4.png",
                                                       "poof-f5.png", "poof-f5.png"};
constexpr double kPoofSize = 64;

enum class Protection { None, Invincible, DestroyOnContact };
// The electro flag counts only while isInvisible is set too; alone it gives no protection.
Protection protectionOf(const Player& p) {
    if (!p.isInvisible) return Protection::None;
    return p.isElectro ? Protection::DestroyOnContact : Protection::Invincible;
}

void reportHit(Game& game, const HazardKind& kind, HitEffect effect) { game.publish(HitEvent{kind.name, effect}); }

// The count is stored before it is published, so a listener that reads the run state sees the same
// number as the event.
void setHearts(Game& game, int hearts) {
    game.run.hearts = hearts;
    game.publish(HeartsEvent{hearts});
}

// Sets the count to 1 instead of subtracting, so callers must first check that the player has at
// least two hearts.
void loseFirstHeart(Game& game) {
    game.hud.flashScreen(game.ctx, Flash::Damage);
    setHearts(game, 1);
    game.hud.heart1.setAlpha(0.25);
}

// The run ends at once; its one game over follows 200 ms later. A second end in the same
// run (two contacts in one step) keeps its own effects but starts nothing more.
void endRun(Game& game, const HazardKind& by) {
    // Cleared before the guard, so a repeated end still leaves the run stopped. Only the first
    // hazard to end the run is recorded as its cause; resetHazards lifts the guard for the next
    // run.
    game.run.isPlaying = false;
    if (game.hazards.runEnded) return;
    game.hazards.runEnded = true;
    game.run.endedBy = by.endsRunAs;
    game.ctx.after(kGameOverDelayMs, [&game] { gameOver(game); });
}

// The common rule of a hit that costs a heart: the first one dims a heart, the last ends
// the run; with no heart left it does nothing.
void loseHeart(Game& game, const HazardKind& by) {
    // From 2 hearts this goes to 1 and play continues; from 1 it goes to 0 and the run ends.
    if (game.run.hearts <= 0) return;
    if (game.run.hearts >= 2) {
        loseFirstHeart(game);
    } else {
        setHearts(game, 0);
        endRun(game, by);
    }
}

// What a hit that costs a heart does, judged on the hearts the player has before it.
HitEffect heartHitEffect(const Game& game) { return game.run.hearts >= 2 ? HitEffect::Heart : HitEffect::End; }

// Handles only what all hazards share. A launched hazard must have its flags changed by the caller
// first, or moveLaunched would show and arm it again on the next frame. Bunnies and the bomb need
// no flag, since they stay hidden until they recycle.
void destroyOnContact(Game& game, const HazardKind& kind, Node hazard) {
    reportHit(game, kind, HitEffect::Destroyed);
    game.playEffect(Sound::Bomb);
    game.setBodyActive(hazard, false);
    hazard.hide();
    game.addScore(kind.destroyedPoints);
    playPoof(game, hazard.x(), hazard.y());
}

// The report comes before loseHeart because its effect is judged on the old count: 2 hearts report
// Heart, 1 reports End, and 0 reports nothing. Each contact ends in exactly one of the three
// protection cases.
void hopHit(Game& game, const HazardKind& kind, Hazard& hazard) {
    switch (protectionOf(game.player)) {
        case Protection::Invincible: reportHit(game, kind, HitEffect::Absorbed); return;
        case Protection::DestroyOnContact: destroyOnContact(game, kind, hazard.sprite); return;
        case Protection::None:
            if (game.run.hearts > 0) reportHit(game, kind, heartHitEffect(game));
            // Tested before loseHeart changes the count. Disarming the bunny keeps the same pass
            // from costing the second heart as well; recycling arms it again.
            if (game.run.hearts >= 2) {
                game.playEffect(Sound::Hurt);
                game.setBodyActive(hazard.sprite, false);  // it stays visible and keeps moving
            }
            loseHeart(game, kind);
            return;
    }
}

// Unlike the other two rules, this one does not stop at zero hearts: the bomb still explodes, and
// the guard in endRun keeps a second game over from being scheduled.
void bombHit(Game& game, const HazardKind& kind, Hazard& hazard) {
    Node bomb = hazard.sprite;
    switch (protectionOf(game.player)) {
        case Protection::Invincible: reportHit(game, kind, HitEffect::Absorbed); return;
        case Protection::DestroyOnContact: destroyOnContact(game, kind, bomb); return;
        case Protection::None: break;
    }
    // Fixed before any heart is taken, since the report and the branch below must agree. On a
    // difficulty with bombTakesOneHeart, 2 hearts become 1, but a player with 1 heart loses the
    // run; on the others the bomb takes everything.
    const bool oneHeartOnly = game.settings.difficulty->bombTakesOneHeart && game.run.hearts >= 2;
    reportHit(game, kind, oneHeartOnly ? HitEffect::Heart : HitEffect::End);
    game.setBodyActive(bomb, false);
    bomb.hide();
    game.playEffect(Sound::Bomb);
    playPoof(game, bomb.x(), bomb.y());
    if (oneHeartOnly) {
        loseFirstHeart(game);
        game.player.sprite.show();
    } else {
        setHearts(game, 0);
        game.player.sprite.hide();
    }
    // The count is 1 after the one-heart branch and 0 after the other, so only the latter ends the
    // run.
    if (game.run.hearts <= 0) endRun(game, kind);
}

void roamHit(Game& game, const HazardKind& kind, Hazard& hazard) {
    const Protection protection = protectionOf(game.player);
    if (protection == Protection::Invincible) {
        reportHit(game, kind, HitEffect::Absorbed);
        return;
    }
    // The pond is worth 0 points when destroyed, so it fails this test and falls through to the
    // ordinary hit even for an electro player.
    if (protection == Protection::DestroyOnContact && kind.destroyedPoints > 0) {
        // These flags make moveLaunched carry the hazard down hidden and disarmed until it passes
        // its bottom line.
        hazard.onTheMove = false;
        hazard.isDestroyed = true;
        destroyOnContact(game, kind, hazard.sprite);
        return;
    }
    // Not protected (what cannot be destroyed also hits a destroy-on-contact player).
    if (game.run.hearts <= 0) return;
    reportHit(game, kind, heartHitEffect(game));
    if (game.run.hearts >= 2) {
        // Without this, moveLaunched would arm the body again on the next frame and the same
        // hazard could hit twice.
        hazard.onTheMove = false;
        game.setBodyActive(hazard.sprite, false);  // it stays visible and travels on, inert
        game.playEffect(Sound::Hurt);
        // The score stops at 0: with 100 points, a penalty of 250 leaves 0 and not -150.
        if (kind.chargesPenalty)
            game.setScore(std::max<std::int64_t>(0, game.score() - game.settings.difficulty->bigEnemyPenalty));
    }
    loseHeart(game, kind);
}

// Takes a row and not a reference, so the contact listener and its delayed timer need to keep only
// an index.
void hit(Game& game, std::size_t row) {
    const HazardKind& kind = kHazardKinds[row];
    Hazard& hazard = game.hazards.all[row];
    switch (kind.hit) {
        case HazardHit::Hop: hopHit(game, kind, hazard); return;
        case HazardHit::Bomb: bombHit(game, kind, hazard); return;
        case HazardHit::Roam: roamHit(game, kind, hazard); return;
    }
}

double placeX(Game& game, const HazardKind& kind) {
    return kind.acrossLanes ? game.tables.laneX.next() : game.tables.wideX.next();
}

// Swaps frames 1 and 2. Since bunny2 starts on frame 2 and the others on 1, it steps opposite to
// them.
void toggleBunnyFrame(Game& game, Hazard& bunny) {
    if (!game.run.isPlaying) return;
    bunny.framePosition = bunny.framePosition == 1 ? 2 : 1;
    bunny.sprite.setFrame(bunny.framePosition);
}

// Creates the sprite, its starting state and its body. The timer and the listener keep references
// into game, which works because Game cannot be copied and its hazards sit in a fixed array.
void buildHazard(Game& game, std::size_t row) {
    const HazardKind& kind = kHazardKinds[row];
    Hazard& h = game.hazards.all[row];
    const auto& frames = kind.art[game.settings.theme->art];
    auto& d = game.ctx.display();
    // A kind with a second frame becomes a sprite that can switch frames; one without becomes a
    // plain image.
    h.sprite = frames[1].empty() ? d.newImage(game.group, frames[0], kind.size[0], kind.size[1])
                                 : d.newSprite(game.group, frames, kind.size[0], kind.size[1]);
    h.sprite.setPosition(placeX(game, kind), kind.buildY);
    h.sprite.setName(kind.name);
    if (kind.motion == HazardMotion::Launched) h.sprite.hide();
    h.built = true;
    if (kind.motion == HazardMotion::Hopping) {
        const Difficulty& difficulty = *game.settings.difficulty;
        h.framePosition = kind.firstFrame;
        h.sprite.setFrame(h.framePosition);
        h.selfSpeed = kind.fixedHopSpeed ? kFixedHopSpeed : difficulty.bunnySpeedAtBuild;
        h.dSelfSpeed = difficulty.bunnySpeedAtRespawn;
        game.ctx.every(kBunnyAnimMs, [&game, &h] { toggleBunnyFrame(game, h); });
    }
    // A hop acts at once, inside the report (delivered after the physics step); the others
    // just after it.
    engine::CollisionListener onContact = [&game, row](const CollisionEvent& e) {
        if (!game.touchedByPlayer(e)) return;
        if (kHazardKinds[row].hit == HazardHit::Hop) hit(game, row);
        else game.ctx.after(kContactEffectDelayMs, [&game, row] { hit(game, row); });
    };
    // The body is smaller than the picture: a bunny is drawn 52 by 52 but collides as a 14 by 28
    // box, so brushing its edge does not count.
    game.ctx.physics().addBody(h.sprite, BodyType::Dynamic, BodyShape::box(kind.body[0], kind.body[1]), kObjectFilter,
                               std::move(onContact));
    game.ctx.physics().setActive(h.sprite, kind.activeAtBuild);
}

// With a scroll speed of -4 and a selfSpeed of 0.5, a bunny drops 3.5 units a frame; a higher
// selfSpeed therefore makes it slower. With a homing of 0.15 it also shifts 0.6 units sideways
// towards the player.
void moveHopping(Game& game, const HazardKind& kind, Hazard& b) {
    const double s = game.settings.gameMoveSpeed;
    const double px = game.player.sprite.x();
    const double limit = game.player.sprite.y() - kNearPlayerDistance;
    b.sprite.setY(b.sprite.y() - (s + b.selfSpeed));
    // Home in on the player's x (with the negative speeds each step moves towards it).
    if (px < b.sprite.x()) b.sprite.setX(b.sprite.x() + s * kind.homing);
    else if (px > b.sprite.x()) b.sprite.setX(b.sprite.x() - s * kind.homing);
    // Near the player it slows down.
    const bool near = kind.nearTestReversed ? b.sprite.y() <= limit : limit <= b.sprite.y();
    // The new speed lasts until the bunny recycles, even if the test later turns false. With the
    // reversed test, it applies while the bunny is still above the line.
    if (near) b.selfSpeed = kNearPlayerSelfSpeed;
    if (b.sprite.y() < kind.bottom) return;
    b.sprite.setPosition(placeX(game, kind), kind.parkY);
    b.sprite.show();
    game.setBodyActive(b.sprite, true);
    b.selfSpeed = kind.fixedHopSpeed ? kFixedHopSpeed : b.dSelfSpeed;
}

// The bomb travels from -339 to 364, which takes 176 frames at a speed of -4. It keeps falling
// while hidden, so an exploded bomb returns only after the rest of its trip.
void moveFalling(Game& game, const HazardKind& kind, Hazard& h) {
    h.sprite.setY(h.sprite.y() - game.settings.gameMoveSpeed);
    if (h.sprite.y() < kind.bottom) return;
    h.sprite.setPosition(placeX(game, kind), kind.parkY);
    h.sprite.show();
    game.setBodyActive(h.sprite, true);
}

// Scrolls the hazard in every state, but shows and arms it only while it is on the move. One that
// has hit the player travels on disarmed, and a waiting one drifts down hidden; launchHazards puts
// it back at its parking height, so that drift does not affect the launch.
void moveLaunched(Game& game, const HazardKind& kind, Hazard& r) {
    const double speed = game.settings.gameMoveSpeed;
    if (r.onTheMove) {
        r.sprite.show();
        game.setBodyActive(r.sprite, true);
        r.sprite.setY(r.sprite.y() - speed);
    } else if (!r.isDestroyed && r.sprite.y() < kind.bottom) {
        r.sprite.setY(r.sprite.y() - speed);
        game.setBodyActive(r.sprite, false);
    }
    if (r.isDestroyed) {
        r.sprite.setY(r.sprite.y() - speed);
        r.sprite.hide();
        game.setBodyActive(r.sprite, false);
    }
    // Every state ends here: passing the bottom line clears both flags, so the hazard can be
    // launched afresh.
    if (r.sprite.y() >= kind.bottom) {
        r.onTheMove = false;
        r.sprite.hide();
        game.setBodyActive(r.sprite, false);
        r.isDestroyed = false;
        r.sprite.setPosition(placeX(game, kind), kind.parkY);
    }
}

}  // namespace

void buildHazards(Game& game, HazardLayer layer) {
    int hoppers = 0;
    game.hazards.bunnyCount = game.settings.difficulty->bunnies;
    for (std::size_t row = 0; row < kHazardKinds.size(); ++row) {
        const HazardKind& kind = kHazardKinds[row];
        // Hoppers are counted before the layer test, so each call skips the same rows. With two
        // bunnies on the difficulty, the third hopping row is never built.
        if (kind.motion == HazardMotion::Hopping && ++hoppers > game.hazards.bunnyCount) continue;
        if (kind.layer == layer) buildHazard(game, row);
    }
}

void moveHazards(Game& game, bool attract) {
    for (std::size_t row = 0; row < kHazardKinds.size(); ++row) {
        const HazardKind& kind = kHazardKinds[row];
        Hazard& h = game.hazards.all[row];
        if (!h.built) continue;
        switch (kind.motion) {
            case HazardMotion::Hopping:
                // Behind the menu the bunnies stand still, while the other hazards keep scrolling.
                if (!attract) moveHopping(game, kind, h);
                break;
            case HazardMotion::Falling: moveFalling(game, kind, h); break;
            case HazardMotion::Launched: moveLaunched(game, kind, h); break;
        }
    }
}

void launchHazards(Game& game, Spawn spawn) {
    for (std::size_t row = 0; row < kHazardKinds.size(); ++row) {
        const HazardKind& kind = kHazardKinds[row];
        Hazard& h = game.hazards.all[row];
        // A kind that has no spawn holds an empty optional, which never equals a spawn value, so
        // bunnies and the bomb are passed over.
        if (!h.built || kind.spawn != spawn) continue;
        h.sprite.setPosition(placeX(game, kind), kind.parkY);
        h.onTheMove = true;
    }
}

// Clears the hazards without score or smoke. Launched ones also need isDestroyed, or moveLaunched
// would bring them straight back into view.
void destroyEnemies(Game& game) {
    if (!game.run.isPlaying) return;
    for (std::size_t row = 0; row < kHazardKinds.size(); ++row) {
        Hazard& h = game.hazards.all[row];
        if (!h.built) continue;
        game.setBodyActive(h.sprite, false);
        h.sprite.hide();
        if (kHazardKinds[row].motion != HazardMotion::Launched) continue;
        h.onTheMove = false;
        h.isDestroyed = true;
    }
}

void resetHazards(Game& game) {
    for (std::size_t row = 0; row < kHazardKinds.size(); ++row) {
        const HazardKind& kind = kHazardKinds[row];
        Hazard& h = game.hazards.all[row];
        if (!h.built) continue;
        // Every reset height lies past its kind's bottom line, such as 500 against 380 for bunny1,
        // so the next move recycles the hazard to its parking height.
        h.sprite.setPosition(placeX(game, kind), kind.resetY);
        const bool launched = kind.motion == HazardMotion::Launched;
        h.sprite.setVisible(!launched);
        game.setBodyActive(h.sprite, !launched);
        h.onTheMove = false;
        h.isDestroyed = false;
        if (kind.motion == HazardMotion::Hopping) h.selfSpeed = kResetSelfSpeed;
    }
    // Lets endRun act again; otherwise the next run would stop without a game over.
    game.hazards.runEnded = false;
}

void dumpHazards(const Game& game, engine::Json& state) {
    engine::Json bunnies = engine::Json::array();
    for (std::size_t row = 0; row < kHazardKinds.size(); ++row) {
        const Hazard& h = game.hazards.all[row];
        // Only built bunnies are listed, so the array is as long as the number of bunnies the
        // difficulty runs.
        if (h.built && kHazardKinds[row].motion == HazardMotion::Hopping)
            bunnies.push_back({{"selfSpeed", h.selfSpeed}, {"framePosition", h.framePosition}});
    }
    state["bunnies"] = bunnies;
    for (std::size_t row = 0; row < kHazardKinds.size(); ++row) {
        const Hazard& h = game.hazards.all[row];
        if (kHazardKinds[row].motion == HazardMotion::Launched)
            state[std::string(kHazardKinds[row].name)] = {{"onTheMove", h.onTheMove}, {"isDestroyed", h.isDestroyed}};
    }
    state["runEnded"] = game.hazards.runEnded;
}

void buildPoofs(Game& game) {
    auto& d = game.ctx.display();
    for (Node& poof : game.hazards.poofs) {
        // Placed on the top level and not in the scene's group, which is why removePoofs has to
        // take them away separately.
        poof = d.newSprite(d.topLevel(), kPoofFrames, kPoofSize, kPoofSize);
        poof.setName("poof");
        poof.hide();
    }
}

void removePoofs(Game& game) {
    for (Node& poof : game.hazards.poofs) poof.remove();
}

void playPoof(Game& game, double x, double y) {
    Hazards& h = game.hazards;
    Node poof = h.poofs[h.nextPoof];
    // Steps through 0, 1, 2, 3 and back to 0, so a fifth puff takes over the sprite used longest
    // ago.
    h.nextPoof = (h.nextPoof + 1) % h.poofs.size();
    poof.setPosition(x, y);
    poof.toFront();
    poof.show();
    poof.play(1, static_cast<int>(kPoofFrames.size()), engine::PlayEnd::Hide);
}

}  // namespace gemwood::game
