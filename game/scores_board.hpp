#pragma once
#include <array>
#include <cstddef>

#include "engine/display.hpp"
#include "engine/input.hpp"
#include "engine/widgets.hpp"

namespace gemwood::game {

struct Game;

// Rows of the scores board, top to bottom: the records of each group, then the lifetime stats.
enum class BoardRow {
    BestScore, BestCombo, LifeGems, Runs, TimePlayed, TotalScore, LongestRun, Checkpoints,
    EndedByBunny, EndedByBomb, EndedByBigEnemy, EndedByPond,
};
inline constexpr std::size_t kBoardRows = 12;

// The scores board over the menu or the results: both record groups side by side and their
// lifetime stats, on a panel at the right with the rest of the screen dimmed. It is built the
// first time it opens and reused; the SCORES button stays lit above it and closes it again.
struct ScoresBoard {
    engine::Node root;    // "scoresBoard"
    engine::Node shade;   // dims the screen and takes its touches
    engine::ImageButton closeButton;
    std::array<std::array<engine::Node, 2>, kBoardRows> cells;  // by row, then easy / shared
    bool open = false;
};

// Opens the board with the numbers of now, or closes it when it is open.
void toggleScoresBoard(Game& game);
void closeScoresBoard(Game& game);

}  // namespace gemwood::game
