#pragma once
#include <string>

#include "engine/display.hpp"

namespace gemwood::game {

struct Game;

// The picture the SHARE button makes of a run: 1200 x 630 pixels, drawn from a card of
// 480 x 252 units at 2.5 pixels a unit in the game's art (the scenery of the theme, the title
// banner, the score banner, the character and the gem plate).
inline constexpr int kCardPixelW = 1200, kCardPixelH = 630;
inline constexpr double kCardPixelsPerUnit = 2.5;

// The card's objects, built at the first share of the scene and reused.
struct ScoreCard {
    engine::Node root;  // "scoreCard", hidden: it is only ever drawn into the picture
    engine::Node scoreText, comboText, difficultyText, characterText;
};

// The one-line text that goes with the picture.
std::string shareLine(const Game& game);
// Draws the card of the run just ended, saves it in the pictures folder (the data folder
// where there is none) under the first of its names that nothing holds, never through a link
// nor over an earlier card, offers it with its line to the platform's sharing and traces
// "share" with the file. A card that cannot be saved leaves nothing, and the notice says why.
void shareRun(Game& game);

}  // namespace gemwood::game
