/*
 * Holds the power-ups' effects and the rules that unlock, pick and announce them. The effects
 * change the shared game state, while the three rule functions work only from their arguments and
 * the kPowerUps table, where level n belongs to row n - 1.
 */
#include "game/powerups.hpp"

#include "game/game.hpp"

namespace gemwood::game {

void applyFire(Game& game) { destroyEnemies(game); }

void applyInvisible(Game& game) {
    Player& p = game.player;
    p.isInvisible = true;
    p.sprite.setAlpha(kInvisibleAlpha);
    p.invisibleCycle = 1;
}

void applyElectro(Game& game) {
    Player& p = game.player;
    p.electroBubble.show();
    p.isInvisible = true;
    p.invisibleCycle = 1;
    p.isElectro = true;
}

void applyHeart(Game& game) {
    // Set rather than added, so collecting it unhurt cannot go past two.
    game.run.hearts = 2;
    game.hud.heart1.setAlpha(1);
    game.publish(HeartsEvent{game.run.hearts});
}

std::int64_t unlockLevelFor(std::int64_t level, std::int64_t score) {
    if (level >= kTopUnlockLevel) return level;
    // Searching from the top finds the highest level reached: level 0 with 25000 points fails
    // 70000 and 50000, passes 20000 and returns 2.
    for (std::int64_t reached = kTopUnlockLevel; reached > level; --reached)
        if (score >= kPowerUps[static_cast<std::size_t>(reached - 1)].unlockScore) return reached;
    return level;
}

KindChoice powerUpKindFor(std::int64_t level, int roll, int hearts) {
    if (level < 1 || level > kTopUnlockLevel || roll < 1 || roll > kRollSides) return KindChoice{false, 0, false};
    PowerUpKind kind = 0;
    // The last matching row wins: at level 3, roll 3 matches fire, invisible and electro, and
    // gives electro.
    for (std::size_t i = 0; i < kPowerUps.size(); ++i) {
        const std::int64_t from = kPowerUps[i].pickedFrom[static_cast<std::size_t>(roll - 1)];
        if (from != 0 && from <= level) kind = i;
    }
    if (kPowerUps[kind].onlyWhenHurt && hearts >= 2) kind = 0;
    return KindChoice{true, kind, level > 1};
}

std::string_view unlockAnnouncementFor(std::int64_t before, std::int64_t now) {
    if (before < 0 || before >= kTopUnlockLevel || now <= before || now > kTopUnlockLevel) return {};
    return kPowerUps[static_cast<std::size_t>(now - 1)].announcement;
}

}  // namespace gemwood::game
