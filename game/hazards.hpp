#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/display.hpp"
#include "game/kinds.hpp"
#include "game/run_state.hpp"

namespace gemwood::game {

struct Game;

// How a hazard travels: hopping bunnies home in on the player and recycle at once; a falling
// hazard recycles above the screen, shown and armed again; a launched one waits parked
// until its spawn sets it off.
enum class HazardMotion { Hopping, Falling, Launched };
// What touching it does to a player without protection: a hop costs a heart; the bomb takes
// one heart on a forgiving difficulty, else all of them; a launched hazard costs a heart and
// stays inert on its way.
enum class HazardHit { Hop, Bomb, Roam };
// Where it is drawn among the scene's objects (each layer above the one before).
enum class HazardLayer { UnderGems, UnderPlayer, OverPlayer, Top };

// One hazard of the game scene: its look, body, heights and rules. Rows in this order are
// moved, reset, destroyed, dumped and watched by the bot.
struct HazardKind {
    std::string_view name;  // the object's name in the display tree, the trace's "by"
    HazardMotion motion;
    HazardHit hit;
    HazardLayer layer;
    // Its frames in each theme's art column; a still image has no second frame.
    std::array<std::array<std::string_view, 2>, kThemeArtColumns> art;
    std::array<double, 2> size;  // drawn width and height, units
    std::array<double, 2> body;  // the body's box, units
    bool acrossLanes;  // placed across the lanes (70..410), else across the whole width
    double buildY, parkY, bottom, resetY;  // units: built, waiting, recycled at, after a reset
    bool activeAtBuild;
    std::optional<Spawn> spawn;  // the spawn that launches it
    int destroyedPoints;         // points when electro contact destroys it; 0: it cannot be
    bool chargesPenalty;         // a hit with both hearts costs the difficulty's big-enemy penalty
    // Hopping only: the frame shown first, how strongly it homes in on the player's x (a
    // share of the scroll speed), whether its "near the player" test runs the other way,
    // and whether it hops at kFixedHopSpeed whatever the difficulty.
    int firstFrame;
    double homing;
    bool nearTestReversed;
    bool fixedHopSpeed;
    EndCause endsRunAs;  // how the lifetime stats count a run it ends
};
inline constexpr std::array<std::string_view, 2> kGhostBunny{"bunny1_spook.png", "bunny1-2_spook.png"};
inline constexpr std::array kHazardKinds{
    HazardKind{"bunny1", HazardMotion::Hopping, HazardHit::Hop, HazardLayer::Top,
               {{{"bunny1.png", "bunny1-2.png"}, kGhostBunny}}, {52, 52}, {14, 28}, false, -180, -180, 380, 500, true,
               std::nullopt, 200, false, 1, 0.15, false, false, EndCause::Bunny},
    HazardKind{"bunny2", HazardMotion::Hopping, HazardHit::Hop, HazardLayer::Top,
               {{{"bunny2.png", "bunny2-2.png"}, kGhostBunny}}, {52, 52}, {14, 28}, false, -420, -180, 380, 800, true,
               std::nullopt, 200, false, 2, 0.07, false, false, EndCause::Bunny},
    HazardKind{"bunny3", HazardMotion::Hopping, HazardHit::Hop, HazardLayer::Top,
               {{{"bunny3.png", "bunny3-2.png"}, kGhostBunny}}, {52, 52}, {14, 28}, false, -630, -180, 380, 950, true,
               std::nullopt, 200, false, 1, 0.11, true, true, EndCause::Bunny},
    HazardKind{"bomb", HazardMotion::Falling, HazardHit::Bomb, HazardLayer::UnderPlayer,
               {{{"bomb.png", ""}, {"bomb.png", ""}}}, {38, 38}, {14, 12}, true, -339, -339, 364, 650, true,
               std::nullopt, 200, false, 1, 0, false, false, EndCause::Bomb},
    HazardKind{"bigEnemy", HazardMotion::Launched, HazardHit::Roam, HazardLayer::OverPlayer,
               {{{"bigenemy.png", ""}, {"bigenemy_spook.png", ""}}}, {94, 94}, {32, 28}, false, -580, -580, 424, 900,
               false, Spawn::BigEnemy, 300, true, 1, 0, false, false, EndCause::BigEnemy},
    HazardKind{"pond", HazardMotion::Launched, HazardHit::Roam, HazardLayer::UnderGems,
               {{{"pond.png", ""}, {"pond_spook.png", ""}}}, {82, 50}, {34, 20}, false, -180, -180, 404, 500, false,
               Spawn::Pond, 0, false, 1, 0, false, false, EndCause::Pond},
};

inline constexpr bool everyDifficultyHasItsBunnies() {
    int hopping = 0;
    for (const HazardKind& kind : kHazardKinds) hopping += kind.motion == HazardMotion::Hopping ? 1 : 0;
    for (const Difficulty& difficulty : kDifficulties)
        if (difficulty.bunnies > hopping) return false;
    return true;
}
static_assert(everyDifficultyHasItsBunnies(), "a difficulty runs more bunnies than kHazardKinds has");

inline constexpr double kFixedHopSpeed = 0.5;       // units a frame
inline constexpr double kResetSelfSpeed = 0.5;      // units a frame, every bunny after a reset
inline constexpr double kNearPlayerSelfSpeed = 2;   // units a frame
inline constexpr double kNearPlayerDistance = 50;   // units above the player
inline constexpr std::int64_t kBunnyAnimMs = 300;
inline constexpr std::int64_t kGameOverDelayMs = 200;

// One hazard's state; a bunny the difficulty does not run is never built.
struct Hazard {
    engine::Node sprite;
    bool built = false;
    bool onTheMove = false;    // launched: travelling
    bool isDestroyed = false;  // launched: out of play until it recycles
    int framePosition = 1;     // hopping
    double selfSpeed = 0.5;    // hopping: units a frame on top of the scroll
    double dSelfSpeed = -0.5;  // hopping: what a respawn gives back
};

struct Hazards {
    std::array<Hazard, kHazardKinds.size()> all;  // by row of kHazardKinds
    int bunnyCount = 3;      // as many as the difficulty runs
    bool runEnded = false;   // the run has ended; its one game over is under way
    // Puffs of smoke on the top level, reused in turn: four cover every hazard at once.
    std::array<engine::Node, 4> poofs;
    std::size_t nextPoof = 0;
};

// Builds the hazards drawn in `layer`, in row order.
void buildHazards(Game& game, HazardLayer layer);
// Every frame of a run (and, but for the bunnies, of the attract mode behind the menu).
void moveHazards(Game& game, bool attract);
// Sets off every hazard of `spawn`.
void launchHazards(Game& game, Spawn spawn);
// The fire power-up: every hazard leaves play until its own recycling brings it back.
void destroyEnemies(Game& game);
// The run reset's places for the hazards.
void resetHazards(Game& game);
// The hazards' part of the state dump: "bunnies", then each launched hazard's flags.
void dumpHazards(const Game& game, engine::Json& state);
// The puffs of smoke, hidden until played; the scene removes them when it goes.
void buildPoofs(Game& game);
void removePoofs(Game& game);
// A puff of smoke over everything at (x, y), which plays once and hides.
void playPoof(Game& game, double x, double y);

}  // namespace gemwood::game
