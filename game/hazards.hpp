#pragma once
#include <array>
#include <string_view>

#include "engine/display.hpp"
#include "engine/timers.hpp"
#include "game/kinds.hpp"

namespace gemwood::game {

struct Game;

// The hazards' art in each theme's art column (frame 1 crouched, frame 2 mid-hop); at
// night all three bunnies are the ghost bunny.
struct HazardArt {
    std::array<std::array<std::string_view, 2>, 3> bunnies;
    std::string_view bigEnemy, pond;
};
inline constexpr std::array<HazardArt, kThemeArtColumns> kHazardArt{{
    {{{{"bunny1.png", "bunny1-2.png"}, {"bunny2.png", "bunny2-2.png"}, {"bunny3.png", "bunny3-2.png"}}},
     "bigenemy.png", "pond.png"},
    {{{{"bunny1_spook.png", "bunny1-2_spook.png"}, {"bunny1_spook.png", "bunny1-2_spook.png"},
       {"bunny1_spook.png", "bunny1-2_spook.png"}}},
     "bigenemy_spook.png", "pond_spook.png"},
}};

// The first two bunnies hop on their own at their difficulty's speeds; the third always at this.
inline constexpr double kThirdBunnySpeed = 0.5;
inline constexpr double kResetSelfSpeed = 0.5;
inline constexpr double kNearPlayerSelfSpeed = 2;
inline constexpr double kNearPlayerDistance = 50;
// How strongly each enemy homes in on the player's x, as a share of the scroll speed.
inline constexpr std::array<double, 3> kHomingFactor{0.15, 0.07, 0.11};
inline constexpr std::array<double, 3> kBunnyBuildY{-180, -420, -630};
inline constexpr std::array<double, 3> kBunnyResetY{500, 800, 950};
inline constexpr std::array<int, 3> kBunnyFirstFrame{1, 2, 1};
inline constexpr std::int64_t kBunnyAnimMs = 300;
inline constexpr double kBunnyBottom = 380, kBunnyParkY = -180;
inline constexpr double kBombBottom = 364, kBombParkY = -339;
inline constexpr double kBigEnemyBottom = 424, kBigEnemyParkY = -580;
inline constexpr double kPondBottom = 404, kPondParkY = -180;
inline constexpr int kDestroyedBunnyPoints = 200;
inline constexpr int kDestroyedBigEnemyPoints = 300;
inline constexpr std::int64_t kGameOverDelayMs = 200;

struct Bunny {
    engine::Node sprite;
    int framePosition = 1;
    double selfSpeed = 0.5;
    double dSelfSpeed = -0.5;
};

// A hazard that waits above the screen until the scheduler launches it.
struct Roamer {
    engine::Node sprite;
    bool onTheMove = false;
    bool isDestroyed = false;
    double bottom = 0, parkY = 0;
};

struct Hazards {
    std::array<Bunny, 3> bunnies;
    int bunnyCount = 3;  // as many as the difficulty runs
    engine::Node bomb;
    Roamer bigEnemy, pond;
    bool runEnded = false;  // the run has ended; its one game over is under way
    // Puffs of smoke on the top level, reused in turn: four cover every hazard at once.
    std::array<engine::Node, 4> poofs;
    std::size_t nextPoof = 0;
};

void buildPond(Game& game);
void buildBomb(Game& game);
void buildBigEnemy(Game& game);
void buildBunnies(Game& game);
void moveBomb(Game& game);
void moveBunnies(Game& game);
void moveBigEnemy(Game& game);
void movePond(Game& game);
void launchBigEnemy(Game& game);
void launchPond(Game& game);
// The fire power-up: every hazard leaves play until its own recycling brings it back.
void destroyEnemies(Game& game);
// The run reset's places for the hazards.
void resetHazards(Game& game);
// The puffs of smoke, hidden until played; the scene removes them when it goes.
void buildPoofs(Game& game);
void removePoofs(Game& game);
// A puff of smoke over everything at (x, y), which plays once and hides.
void playPoof(Game& game, double x, double y);

}  // namespace gemwood::game
