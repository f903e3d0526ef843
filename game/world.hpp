#pragma once
#include <array>
#include <string_view>

#include "engine/display.hpp"

namespace gemwood::game {

struct Game;

// The four side strips: where they stand when the scene is built and when a run is reset.
struct TreeStrip {
    std::string_view name;
    bool left;
    double x, buildY, resetY;
};
inline constexpr double kStripW = 64, kStripH = 256;
inline constexpr std::array kTreeStrips{
    TreeStrip{"left1", true, 32, 32, 32},
    TreeStrip{"left2", true, 32, -388, 388},
    TreeStrip{"right1", false, 448, 128, 128},
    TreeStrip{"right2", false, 448, -484, 484},
};
inline constexpr double kStripWrapY = 576;  // a strip wraps once its y is strictly past this
inline constexpr double kStripParkY = -128;

inline constexpr double kTuftW = 22, kTuftH = 20;
inline constexpr std::array<double, 3> kTuftBuildY{-30, -180, -330};
inline constexpr std::array<double, 3> kTuftResetY{350, 500, 650};
inline constexpr double kTuftBottom = 356;
inline constexpr double kTuftParkY = -30;

inline constexpr double kAttractSpeedFactor = 0.4;

// The scenery: the still background, three grass tufts and four tree strips.
struct Scenery {
    engine::Node background;
    std::array<engine::Node, 3> tufts;
    std::array<engine::Node, 4> strips;  // left1, left2, right1, right2
};

void buildBackground(Game& game);
void buildGrass(Game& game);
void buildTrees(Game& game);
// Moves the strips; the wrap of left1 is the world's clock (counters, spawns, easy points).
void moveTrees(Game& game);
void moveGrass(Game& game);
// Launches what the spawn counters call for; called at each wrap of left1.
void scheduleSpawns(Game& game);
// The run reset's places for the strips, and for the tufts.
void resetStrips(Game& game);
void resetTufts(Game& game);

}  // namespace gemwood::game
