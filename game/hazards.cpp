#include "game/hazards.hpp"

#include <algorithm>

#include "game/game.hpp"
#include "game/results.hpp"

namespace gemwood::game {
namespace {

using engine::BodyShape;
using engine::BodyType;
using engine::CollisionEvent;
using engine::Node;

constexpr std::array<std::string_view, 10> kPoofFrames{"poof-f1.png", "poof-f1.png", "poof-f2.png", "poof-f2.png",
                                                       "poof-f3.png", "poof-f3.png", "poof-f4.png", "poof-f4.png",
                                                       "poof-f5.png", "poof-f5.png"};
constexpr double kPoofSize = 64;
constexpr std::array<std::string_view, 3> kBunnyNames{"bunny1", "bunny2", "bunny3"};

const HazardArt& hazardArt(const Game& game) { return kHazardArt[game.settings.theme->art]; }

enum class Protection { None, Invincible, DestroyOnContact };
Protection protectionOf(const Player& p) {
    if (!p.isInvisible) return Protection::None;
    return p.isElectro ? Protection::DestroyOnContact : Protection::Invincible;
}

void traceHit(Game& game, std::string_view by, std::string_view effect) {
    game.ctx.trace().emit("hit", [&] { return engine::Json{{"by", by}, {"effect", effect}}; });
}

void setHearts(Game& game, int hearts) {
    game.run.hearts = hearts;
    game.ctx.trace().emit("hearts", [&] { return engine::Json{{"value", hearts}}; });
}

void loseFirstHeart(Game& game) {
    game.hud.flashScreen(game.ctx, "damage");
    setHearts(game, 1);
    game.hud.heart1.setAlpha(0.25);
}

// The run ends at once; its one game over follows 200 ms later. A second end in the same
// run (two contacts in one step) keeps its own effects but starts nothing more.
void endRun(Game& game) {
    game.run.isPlaying = false;
    if (game.hazards.runEnded) return;
    game.hazards.runEnded = true;
    game.ctx.after(kGameOverDelayMs, [&game] { gameOver(game); });
}

// The common rule of a hit that costs a heart: the first one dims a heart, the last ends
// the run; with no heart left it does nothing.
void loseHeart(Game& game) {
    if (game.run.hearts <= 0) return;
    if (game.run.hearts >= 2) {
        loseFirstHeart(game);
    } else {
        setHearts(game, 0);
        endRun(game);
    }
}

// The trace names each hit before its effects, so that it shows the hearts it found.
void traceHeartHit(Game& game, std::string_view by) {
    if (game.run.hearts > 0) traceHit(game, by, game.run.hearts >= 2 ? "heart" : "end");
}

void destroyOnContact(Game& game, Node hazard, std::string_view by, int points) {
    traceHit(game, by, "destroyed");
    game.playEffect(Sound::Bomb);
    game.setBodyActive(hazard, false);
    hazard.hide();
    game.addScore(points);
    playPoof(game, hazard.x(), hazard.y());
}

void bunnyHit(Game& game, std::size_t i) {
    Node sprite = game.hazards.bunnies[i].sprite;
    switch (protectionOf(game.player)) {
        case Protection::Invincible: traceHit(game, kBunnyNames[i], "absorbed"); return;
        case Protection::DestroyOnContact: destroyOnContact(game, sprite, kBunnyNames[i], kDestroyedBunnyPoints); return;
        case Protection::None:
            traceHeartHit(game, kBunnyNames[i]);
            if (game.run.hearts >= 2) {
                game.playEffect(Sound::Hurt);
                game.setBodyActive(sprite, false);  // it stays visible and keeps moving
            }
            loseHeart(game);
            return;
    }
}

void bombHit(Game& game) {
    Node bomb = game.hazards.bomb;
    switch (protectionOf(game.player)) {
        case Protection::Invincible: traceHit(game, "bomb", "absorbed"); return;
        case Protection::DestroyOnContact: destroyOnContact(game, bomb, "bomb", kDestroyedBunnyPoints); return;
        case Protection::None: break;
    }
    const bool oneHeartOnly = game.settings.difficulty->bombTakesOneHeart && game.run.hearts >= 2;
    traceHit(game, "bomb", oneHeartOnly ? "heart" : "end");
    game.setBodyActive(bomb, false);
    bomb.hide();
    game.playEffect(Sound::Bomb);
    playPoof(game, bomb.x(), bomb.y());
    // On easy the bomb takes one heart like the others; on the harder difficulties all.
    if (oneHeartOnly) {
        loseFirstHeart(game);
        game.player.sprite.show();
    } else {
        setHearts(game, 0);
        game.player.sprite.hide();
    }
    if (game.run.hearts <= 0) endRun(game);
}

void roamerHit(Game& game, Roamer& roamer, std::string_view by, bool destroyable) {
    const Protection protection = protectionOf(game.player);
    if (protection == Protection::Invincible) {
        traceHit(game, by, "absorbed");
        return;
    }
    if (protection == Protection::DestroyOnContact && destroyable) {
        roamer.onTheMove = false;
        roamer.isDestroyed = true;
        destroyOnContact(game, roamer.sprite, by, kDestroyedBigEnemyPoints);
        return;
    }
    // Not protected (the pond also drowns a destroy-on-contact player).
    if (game.run.hearts <= 0) return;
    traceHeartHit(game, by);
    if (game.run.hearts >= 2) {
        roamer.onTheMove = false;
        game.setBodyActive(roamer.sprite, false);  // it stays visible and travels on, inert
        game.playEffect(Sound::Hurt);
        if (destroyable) {
            const int penalty = game.settings.difficulty->bigEnemyPenalty;
            game.setScore(std::max<std::int64_t>(0, game.score() - penalty));
        }
    }
    loseHeart(game);
}

void addHazardBody(Game& game, Node node, const BodyShape& shape, bool active, engine::CollisionListener listener) {
    game.ctx.physics().addBody(node, BodyType::Dynamic, shape, kObjectFilter, std::move(listener));
    game.ctx.physics().setActive(node, active);
}

void buildRoamer(Game& game, Roamer& roamer, std::string_view image, double w, double h, const BodyShape& body,
                 std::string_view name, double bottom, double parkY, bool destroyable) {
    roamer.sprite = game.ctx.display().newImage(game.group, image, w, h);
    roamer.sprite.setPosition(game.tables.wideX.next(), parkY);
    roamer.sprite.hide();
    roamer.sprite.setName(name);
    roamer.bottom = bottom;
    roamer.parkY = parkY;
    Roamer* self = &roamer;
    addHazardBody(game, roamer.sprite, body, false, [&game, self, name, destroyable](const CollisionEvent& e) {
        if (!game.touchedByPlayer(e)) return;
        game.ctx.after(kContactEffectDelayMs, [&game, self, name, destroyable] { roamerHit(game, *self, name, destroyable); });
    });
}

void moveRoamer(Game& game, Roamer& r) {
    const double speed = game.settings.gameMoveSpeed;
    if (r.onTheMove) {
        r.sprite.show();
        game.setBodyActive(r.sprite, true);
        r.sprite.setY(r.sprite.y() - speed);
    } else if (!r.isDestroyed && r.sprite.y() < r.bottom) {
        r.sprite.setY(r.sprite.y() - speed);
        game.setBodyActive(r.sprite, false);
    }
    if (r.isDestroyed) {
        r.sprite.setY(r.sprite.y() - speed);
        r.sprite.hide();
        game.setBodyActive(r.sprite, false);
    }
    if (r.sprite.y() >= r.bottom) {
        r.onTheMove = false;
        r.sprite.hide();
        game.setBodyActive(r.sprite, false);
        r.isDestroyed = false;
        r.sprite.setPosition(game.tables.wideX.next(), r.parkY);
    }
}

void launchRoamer(Game& game, Roamer& r) {
    r.sprite.setPosition(game.tables.wideX.next(), r.parkY);
    r.onTheMove = true;
}

void toggleBunnyFrame(Game& game, Bunny& bunny) {
    if (!game.run.isPlaying) return;
    bunny.framePosition = bunny.framePosition == 1 ? 2 : 1;
    bunny.sprite.setFrame(bunny.framePosition);
}

}  // namespace

void buildPond(Game& game) {
    buildRoamer(game, game.hazards.pond, hazardArt(game).pond, 82, 50, BodyShape::box(34, 20), "pond",
                kPondBottom, kPondParkY, false);
}

void buildBigEnemy(Game& game) {
    buildRoamer(game, game.hazards.bigEnemy, hazardArt(game).bigEnemy, 94, 94,
                BodyShape::box(32, 28), "bigEnemy", kBigEnemyBottom, kBigEnemyParkY, true);
}

void buildBomb(Game& game) {
    Node bomb = game.ctx.display().newImage(game.group, "bomb.png", 38, 38);
    bomb.setPosition(game.tables.laneX.next(), kBombParkY);
    bomb.setName("bomb");
    addHazardBody(game, bomb, BodyShape::box(14, 12), true, [&game](const CollisionEvent& e) {
        if (!game.touchedByPlayer(e)) return;
        game.ctx.after(kContactEffectDelayMs, [&game] { bombHit(game); });
    });
    game.hazards.bomb = bomb;
}

void buildBunnies(Game& game) {
    auto& h = game.hazards;
    const Difficulty& difficulty = *game.settings.difficulty;
    h.bunnyCount = difficulty.bunnies;
    const HazardArt& art = hazardArt(game);
    for (std::size_t i = 0; i < static_cast<std::size_t>(h.bunnyCount); ++i) {
        Bunny& b = h.bunnies[i];
        b.sprite = game.ctx.display().newSprite(game.group, art.bunnies[i], 52, 52);
        b.sprite.setPosition(game.tables.wideX.next(), kBunnyBuildY[i]);
        b.sprite.setName(kBunnyNames[i]);
        b.framePosition = kBunnyFirstFrame[i];
        b.sprite.setFrame(b.framePosition);
        b.selfSpeed = i == 2 ? kThirdBunnySpeed : difficulty.bunnySpeedAtBuild;
        b.dSelfSpeed = difficulty.bunnySpeedAtRespawn;
        // The enemies act at once, inside the report (delivered after the physics step).
        addHazardBody(game, b.sprite, BodyShape::box(14, 28), true, [&game, i](const CollisionEvent& e) {
            if (game.touchedByPlayer(e)) bunnyHit(game, i);
        });
        game.ctx.every(kBunnyAnimMs, [&game, &b] { toggleBunnyFrame(game, b); });
    }
}

void moveBomb(Game& game) {
    Node bomb = game.hazards.bomb;
    bomb.setY(bomb.y() - game.settings.gameMoveSpeed);
    if (bomb.y() < kBombBottom) return;
    bomb.setPosition(game.tables.laneX.next(), kBombParkY);
    bomb.show();
    game.setBodyActive(bomb, true);
}

void moveBunnies(Game& game) {
    auto& h = game.hazards;
    const double s = game.settings.gameMoveSpeed;
    const double px = game.player.sprite.x(), py = game.player.sprite.y();
    const double limit = py - kNearPlayerDistance;
    for (std::size_t i = 0; i < static_cast<std::size_t>(h.bunnyCount); ++i) {
        Bunny& b = h.bunnies[i];
        b.sprite.setY(b.sprite.y() - (s + b.selfSpeed));
        // Home in on the player's x (with the negative speeds each step moves towards it).
        if (px < b.sprite.x()) b.sprite.setX(b.sprite.x() + s * kHomingFactor[i]);
        else if (px > b.sprite.x()) b.sprite.setX(b.sprite.x() - s * kHomingFactor[i]);
        // Near the player the first two slow down; the third one's test runs the other way.
        const bool near = i == 2 ? b.sprite.y() <= limit : limit <= b.sprite.y();
        if (near) b.selfSpeed = kNearPlayerSelfSpeed;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(h.bunnyCount); ++i) {
        Bunny& b = h.bunnies[i];
        if (b.sprite.y() < kBunnyBottom) continue;
        b.sprite.setPosition(game.tables.wideX.next(), kBunnyParkY);
        b.sprite.show();
        game.setBodyActive(b.sprite, true);
        b.selfSpeed = i == 2 ? kThirdBunnySpeed : b.dSelfSpeed;
    }
}

void moveBigEnemy(Game& game) { moveRoamer(game, game.hazards.bigEnemy); }
void movePond(Game& game) { moveRoamer(game, game.hazards.pond); }
void launchBigEnemy(Game& game) { launchRoamer(game, game.hazards.bigEnemy); }
void launchPond(Game& game) { launchRoamer(game, game.hazards.pond); }

void destroyEnemies(Game& game) {
    if (!game.run.isPlaying) return;
    auto& h = game.hazards;
    for (std::size_t i = 0; i < static_cast<std::size_t>(h.bunnyCount); ++i) {
        game.setBodyActive(h.bunnies[i].sprite, false);
        h.bunnies[i].sprite.hide();
    }
    game.setBodyActive(h.bomb, false);
    h.bomb.hide();
    for (Roamer* r : {&h.bigEnemy, &h.pond}) {
        r->onTheMove = false;
        game.setBodyActive(r->sprite, false);
        r->isDestroyed = true;
        r->sprite.hide();
    }
}

void resetHazards(Game& game) {
    auto& h = game.hazards;
    for (std::size_t i = 0; i < static_cast<std::size_t>(h.bunnyCount); ++i) {
        Bunny& b = h.bunnies[i];
        b.sprite.setPosition(game.tables.wideX.next(), kBunnyResetY[i]);
        b.sprite.show();
        game.setBodyActive(b.sprite, true);
        b.selfSpeed = kResetSelfSpeed;
    }
    h.bomb.setPosition(game.tables.laneX.next(), 650);
    h.bomb.show();
    game.setBodyActive(h.bomb, true);
    for (auto [roamer, resetY] : {std::pair{&h.bigEnemy, 900.0}, std::pair{&h.pond, 500.0}}) {
        roamer->sprite.setPosition(game.tables.wideX.next(), resetY);
        roamer->onTheMove = false;
        roamer->sprite.hide();
        game.setBodyActive(roamer->sprite, false);
        roamer->isDestroyed = false;
    }
    h.runEnded = false;
}

void buildPoofs(Game& game) {
    auto& d = game.ctx.display();
    for (Node& poof : game.hazards.poofs) {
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
    h.nextPoof = (h.nextPoof + 1) % h.poofs.size();
    poof.setPosition(x, y);
    poof.toFront();
    poof.show();
    poof.play(1, static_cast<int>(kPoofFrames.size()), engine::PlayEnd::Hide);
}

}  // namespace gemwood::game
