#pragma once
#include <cstdint>
#include <string>

#include "engine/display.hpp"
#include "engine/text_entry.hpp"
#include "game/settings.hpp"

namespace gemwood::game {

struct Game;

// The scores service in the game scene: the daily run's scene, the results' line of what the
// world made of the run, and the one question of a name after the first run sent.
struct Online {
    engine::Node rankPlate, rankText;  // under the results' buttons
    std::string rankShown;
    std::int64_t resultsAtMs = -1;     // when this run's results came, for the name's question
    engine::TextEntry nameEntry;
    bool asking = false;               // the name entry waits for the service's answer
};

// Takes the daily the menu's DAILY button asked for, if any: the scene plays it, with the
// settings every player has for it.
void takeDailyRun(Game& game);
// The daily's settings over the player's own (after loadSettings).
void applyDailySettings(Settings& settings);
// Builds what the scene shows of the world and follows the service's answers every frame.
void buildOnline(Game& game);
// The results came: the world's line goes under them for a run that was sent.
void showRunFate(Game& game);
// Text for the corner of a daily scene's screen.
std::string dailyLabel(const Game& game);

}  // namespace gemwood::game
