#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/display.hpp"
#include "engine/input.hpp"
#include "engine/text_button.hpp"
#include "engine/widgets.hpp"
#include "services/scores.hpp"

namespace gemwood::game {

struct Game;

// Rows of the scores board, top to bottom: the records of each group, then the lifetime stats.
enum class BoardRow {
    BestScore, BestCombo, LifeGems, Runs, TimePlayed, TotalScore, LongestRun, Checkpoints,
    EndedByBunny, EndedByBomb, EndedByBigEnemy, EndedByPond,
};
inline constexpr std::size_t kBoardRows = 12;

// The board's tabs: this device's records, the world's boards of the difficulty played, and
// today's daily run.
enum class BoardTab { Device, World, Daily };
inline constexpr std::size_t kBoardTabs = 3;
// Places a world list shows: the top of a board and the player's own neighbourhood.
inline constexpr std::size_t kWorldRows = 11;

// One line of a world list: place, name and score, the player's own row lit.
struct WorldLine {
    engine::Node mark, rank, name, score;
};

// The scores board over the menu or the results, on a panel at the right with the rest of the
// screen dimmed. "This device" holds both record groups side by side and their lifetime stats;
// "World" and "Daily" the scores service's boards, as they last came (refreshed while the
// board shows). It is built the first time it opens and reused; the SCORES button stays lit
// above it and closes it again.
struct ScoresBoard {
    engine::Node root;    // "scoresBoard"
    engine::Node shade;   // dims the screen and takes its touches
    engine::ImageButton closeButton;
    std::array<engine::TextButton, kBoardTabs> tabs;
    engine::Node deviceView, worldView;
    std::array<std::array<engine::Node, 2>, kBoardRows> cells;  // by row, then easy / shared
    std::array<engine::TextButton, 3> scopes;                   // World: today, this week, all time
    engine::Node heading, note, footer;                         // over and under a world list
    std::array<WorldLine, kWorldRows> lines;
    BoardTab tab = BoardTab::Device;
    services::WorldScope scope = services::WorldScope::Day;
    std::uint64_t shownVersion = 0;
    bool open = false;
};

// Opens the board with the numbers of now, or closes it when it is open.
void toggleScoresBoard(Game& game);
void closeScoresBoard(Game& game);
// Shows another tab of the open board.
void showBoardTab(Game& game, BoardTab tab);

}  // namespace gemwood::game
