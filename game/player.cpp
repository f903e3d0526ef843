/*
 * Builds the steered character and moves, animates and resets it. Tilt readings shift the sprite
 * sideways and a repeating timer swaps its two frames, both only while run.isPlaying is set. The
 * power-ups switch protection on by setting the flags and the count in Player, and
 * countInvincibility takes it away again.
 */
#include "game/player.hpp"

#include "game/game.hpp"

namespace gemwood::game {

int tiltSpeedFor(std::string_view level) {
    // The digit becomes an index: "2" gives 1, so a speed of 22. The length test comes first, so
    // an empty text never reaches level[0] and "10" gets the fallback.
    if (level.size() == 1 && level[0] >= '1' && level[0] <= '5') return kTiltSpeedByLevel[level[0] - '1'];
    return kTiltSpeedFallback;  // a hand-edited file keeps the game playable
}

void buildPlayer(Game& game) {
    auto& d = game.ctx.display();
    Player& p = game.player;
    p.electroBubble = d.newImage(game.group, "electrobubble.png", 60, 60);
    p.electroBubble.setPosition(kBubbleParkX, kBubbleParkY);
    p.electroBubble.hide();
    p.electroBubble.setName("electroBubble");

    const Character& character = *game.settings.character;
    const CharacterArt& art = character.art[game.settings.theme->art];
    p.sprite = d.newSprite(game.group, art.frames, art.size, art.size);
    p.sprite.setPosition(kPlayerX, kPlayerY);
    p.sprite.setName("player");
    p.speed = tiltSpeedFor(game.settings.tiltSpeed);
    game.ctx.physics().addBody(p.sprite, engine::BodyType::Kinematic,
                               engine::BodyShape::polygon({character.body.begin(), character.body.end()}), kPlayerFilter, {});
    game.ctx.every(kPlayerAnimMs, [&game] { toggleFrame(game); });
}

void onTilt(Game& game, const engine::TiltEvent& reading) {
    if (!game.run.isPlaying) return;
    engine::Node sprite = game.player.sprite;
    // The wrap comes before the move, so a move may leave the character just past an edge
    // until the next reading brings it round.
    if (sprite.x() <= 0) sprite.setX(479);
    else if (sprite.x() >= 480) sprite.setX(1);
    // A positive tilt moves left: at x 240 with speed 25, a steering tilt of 0.2 gives 235.
    sprite.setX(sprite.x() - game.player.speed * storage::steeringTilt(game.settings.comfort, reading.y));
}

void toggleFrame(Game& game) {
    if (!game.run.isPlaying) return;
    Player& p = game.player;
    p.framePositionLeft = !p.framePositionLeft;
    p.sprite.setFrame(p.framePositionLeft ? 1 : 2);
}

void countInvincibility(Game& game) {
    Player& p = game.player;
    // The count starts at 1, so three calls take it to 4 and return, and the fourth reaches 5 and
    // ends the protection. Collecting another protection sets it back to 1, which starts the full
    // time again.
    if (++p.invisibleCycle < kProtectionCycles) return;
    p.isInvisible = false;
    p.isElectro = false;
    p.electroBubble.hide();
    p.electroBubble.setPosition(kBubbleParkX, kBubbleParkY);
    p.sprite.setAlpha(1);
}

void resetPlayer(Game& game) {
    Player& p = game.player;
    p.sprite.setPosition(kPlayerX, kPlayerY);
    p.framePositionLeft = true;
    p.sprite.setFrame(1);
    p.sprite.setAlpha(1);
    p.sprite.show();
    p.isInvisible = false;
    p.invisibleCycle = 1;
    p.isElectro = false;
    game.ctx.physics().setActive(p.sprite, true);
    // Read again here so that a changed setting takes effect with the next run.
    p.speed = tiltSpeedFor(game.settings.tiltSpeed);
}

}  // namespace gemwood::game
