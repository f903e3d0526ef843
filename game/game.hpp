#pragma once
#include <cstdint>

#include "engine/context.hpp"
#include "engine/scenes.hpp"
#include "game/collectibles.hpp"
#include "game/events.hpp"
#include "game/hazards.hpp"
#include "game/hud.hpp"
#include "game/menu.hpp"
#include "game/online.hpp"
#include "game/pause.hpp"
#include "game/player.hpp"
#include "game/powerups.hpp"
#include "game/random_tables.hpp"
#include "game/results.hpp"
#include "game/score_card.hpp"
#include "game/scores_board.hpp"
#include "game/run_record.hpp"
#include "game/run_state.hpp"
#include "game/settings.hpp"
#include "game/sounds.hpp"
#include "game/stats.hpp"
#include "game/world.hpp"
#include "services/services.hpp"

namespace gemwood::game {

// Everything one game scene holds, in one place: the units of the scene (world, player,
// collectibles, hazards, HUD, menu) act on it through their free functions. It lives as
// long as the scene, and timers and tweens made through `ctx` die with it.
struct Game {
    Game(engine::Context& context, services::Services& appServices)
        : ctx(context), services(appServices), group(context.group()) {}
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    engine::Context& ctx;
    services::Services& services;
    engine::Node group;
    bool isDevice = true;
    Settings settings;
    LifetimeStats stats;  // as the stats file held them at set-up, plus this scene's runs
    RunState run;
    // The settings of the run under way, as its record carries them (none: it cannot be sent).
    std::optional<RunSettings> runSettings;
    // The daily run this scene plays, when it plays one.
    std::optional<DailyRun> daily;
    // The seed the next run starts from, where something chose it (a replay); else a run
    // draws one from the generator.
    std::optional<std::uint32_t> nextSeed;
    RandomTables tables;
    Sounds sounds;
    Scenery scenery;
    Player player;
    Collectibles collectibles;
    Hazards hazards;
    GameEvents events;
    Hud hud;
    Menu menu;
    Results results;
    Pause pause;
    ScoresBoard scoresBoard;
    ScoreCard scoreCard;
    Online online;

    void publish(const GameEvent& event) const { events.publish(event); }
    std::int64_t score() const { return hud.scoreCounter.getScore(); }
    void setScore(std::int64_t value) { hud.scoreCounter.setScore(value); }
    void addScore(std::int64_t points) { setScore(score() + points); }
    // Plays an effect on a free channel, only while sounds are on.
    void playEffect(Sound sound);
    // Starts the looping footsteps on a free channel and holds it.
    void startFootsteps();
    // The music channel's level: the game's own, times the player's music volume.
    double musicLevel() const;
    // Whether a collision report is the start of an overlap with the player.
    bool touchedByPlayer(const engine::CollisionEvent& e) const {
        return e.phase == engine::CollisionPhase::Began && e.other == player.sprite;
    }
    void setBodyActive(engine::Node node, bool active) { ctx.physics().setActive(node, active); }
    // A menu or results button of the scene: named after its id, hidden, centred at (x, y).
    engine::ImageButton newButton(std::string_view image, std::string_view pressed, double w, double h,
                                  std::string_view id, double x, double y,
                                  void (*onRelease)(Game&, engine::ImageButton));
    engine::Json state() const;
};

}  // namespace gemwood::game
