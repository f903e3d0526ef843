/*
 * Shows the records and lifetime stats of two difficulty groups, easy and the one shared by medium
 * and hard, on a panel over the menu or results. toggleScoresBoard builds the nodes on the first
 * opening, then refills the number cells at each opening before showing them. The table kRows
 * drives both steps: its index gives a row's height on the panel and its place in the cells array,
 * and its BoardRow picks the number. Closing hides the board and keeps the nodes for the next
 * time.
 */
#include "game/scores_board.hpp"

#include <string>

#include "game/game.hpp"
#include "storage/catalog.hpp"
#include "storage/records.hpp"

namespace gemwood::game {
namespace {

using engine::Color;
using engine::Node;
using engine::RefPoint;

// The panel style of the game's boards: a dark outline, a wooden rim, a night-blue face.
constexpr Color kOutline{46, 33, 24, 255};
constexpr Color kWood{185, 120, 63, 255};
constexpr Color kFace{42, 47, 92, 255};
constexpr Color kShade{0, 0, 0, 150};
constexpr Color kTitleColor{242, 140, 40, 255};
constexpr Color kLabelColor{246, 231, 193, 255};
constexpr Color kNumberColor{255, 255, 255, 255};
constexpr Color kDividerColor{58, 65, 128, 255};

// Panel rectangle (left, top, width, height), right of the SCORES button.
constexpr double kPanelLeft = 236, kPanelTop = 6, kPanelW = 238, kPanelH = 308;
constexpr double kLabelX = 250;                            // labels' left edge
constexpr std::array<double, 2> kColumnX{372, 436};        // centres: easy, medium and hard
constexpr double kTitleY = 24, kHeaderY = 48, kFirstRowY = 68, kRowStep = 18;
constexpr double kSectionGap = 10;                          // before the stats and the causes
constexpr double kTextSize = 18, kHeaderSize = 16, kTitleSize = 28;  // drawn at half scale
constexpr double kCloseX = 452, kCloseY = 26;

struct RowSpec {
    BoardRow row;
    std::string_view name;   // dump name part
    std::string_view label;
    int section;             // 0 records, 1 lifetime, 2 what ended the runs
};
// Rows of one section must stand together, with section numbers rising down the table, because the
// gaps and divider lines are worked out from changes in section. A new row also needs a BoardRow
// value, a larger kBoardRows and a case in cellText.
constexpr std::array<RowSpec, kBoardRows> kRows{{
    {BoardRow::BestScore, "bestScore", "Best score", 0},
    {BoardRow::BestCombo, "bestCombo", "Best combo", 0},
    {BoardRow::LifeGems, "lifeGems", "Lifetime gems", 0},
    {BoardRow::Runs, "runs", "Runs played", 1},
    {BoardRow::TimePlayed, "timePlayed", "Time played", 1},
    {BoardRow::TotalScore, "totalScore", "Total score", 1},
    {BoardRow::LongestRun, "longestRun", "Longest run", 1},
    {BoardRow::Checkpoints, "checkpoints", "Checkpoints", 1},
    {BoardRow::EndedByBunny, "endedByBunny", "Ended by bunnies", 2},
    {BoardRow::EndedByBomb, "endedByBomb", "Ended by the bomb", 2},
    {BoardRow::EndedByBigEnemy, "endedByBigEnemy", "Ended by the beast", 2},
    {BoardRow::EndedByPond, "endedByPond", "Ended in the pond", 2},
}};
// Stops the build when an end cause is added or removed, as a reminder to adjust the rows above.
static_assert(kEndCauses.size() == 4, "one board row per end cause");
// Index 0 is the easy group and index 1 the shared one, here, in the headers, in kColumnX and in
// the cells; fill relies on this order.
constexpr std::array<std::string_view, 2> kColumnNames{"easy", "shared"};
constexpr std::array<std::string_view, 2> kColumnHeaders{"Easy", "Med. & Hard"};

// Adds one gap for each section above the row. Best score (row 0) sits at 68, Runs played (row 3,
// section 1) at 68 + 54 + 10 = 132, and the last row (row 11, section 2) at 68 + 198 + 20 = 286,
// inside the panel, which ends at 314.
double rowY(std::size_t i) { return kFirstRowY + static_cast<double>(i) * kRowStep + kRows[i].section * kSectionGap; }

Node text(Game& game, Node parent, std::string_view content, double size, Color color, std::string_view name) {
    Node t = halfScaleText(game.ctx, parent, content, size, color);
    t.setName(name);
    return t;
}

void onClose(Game& game, engine::ImageButton) {
    pressMainButton(game);
    closeScoresBoard(game);
}

// Creates the nodes once, with "0" in the cells; toggleScoresBoard calls fill before the board is
// shown, so these zeros are not what the player reads.
void build(Game& game) {
    ScoresBoard& b = game.scoresBoard;
    auto& d = game.ctx.display();
    b.root = d.newGroup(game.group);
    b.root.setName("scoresBoard");
    b.shade = d.newRect(b.root, 0, 0, 480, 320, kShade);
    b.shade.setTouchListener([](const engine::TouchEvent&) { return true; });  // nothing beneath
    engine::newFramedBoard(d, b.root, kPanelLeft, kPanelTop, kPanelW, kPanelH, 14, {kOutline, kWood, kFace});
    Node title = text(game, b.root, "SCORES", kTitleSize, kTitleColor, "scoresBoard.title");
    title.setRef(RefPoint::LeftCenter);
    title.setPosition(kLabelX, kTitleY);
    for (std::size_t c = 0; c < 2; ++c)
        text(game, b.root, kColumnHeaders[c], kHeaderSize, kTitleColor, std::string("scoresBoard.") + std::string(kColumnNames[c]))
            .setPosition(kColumnX[c], kHeaderY);
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const double y = rowY(i);
        // The line goes halfway between two sections: for row 3 at 132 it starts at 132 - 9 - 5 -
        // 0.5 = 117.5 and is 1 high, so its middle is 118, midway between rows at 104 and 132. The
        // test i > 0 keeps i - 1 from wrapping around on the first row.
        if (i > 0 && kRows[i].section != kRows[i - 1].section)
            d.newRect(b.root, kPanelLeft + 12, y - kRowStep / 2 - kSectionGap / 2 - 0.5, kPanelW - 24, 1, kDividerColor);
        const std::string name = std::string("scoresBoard.") + std::string(kRows[i].name);
        Node label = text(game, b.root, kRows[i].label, kTextSize, kLabelColor, name);
        label.setRef(RefPoint::LeftCenter);
        label.setPosition(kLabelX, y);
        for (std::size_t c = 0; c < 2; ++c) {
            // Names join row and column, as in scoresBoard.runs.easy; the label has the same name
            // without the column.
            b.cells[i][c] = text(game, b.root, "0", kTextSize, kNumberColor, name + "." + std::string(kColumnNames[c]));
            b.cells[i][c].setPosition(kColumnX[c], y);
        }
    }
    b.closeButton = game.ctx.newImageButton(b.root, {"closebtn.png", "closebtn-over.png", 28, 28, "scoresBoardClose"},
                                            [&game](engine::ImageButton self) { onClose(game, self); });
    b.closeButton.node().setPosition(kCloseX, kCloseY);
    b.closeButton.node().setName("scoresBoardClose");
    // Keys and a controller stay on the board while it shows; Escape or B close it.
    game.ctx.addFocusLayer(b.root, [&game] { return game.ctx.focus().press(game.scoresBoard.closeButton.node()); });
}

// The records of a group: this scene's own from its settings, which the last game over has
// brought up to date, the other's from its files, read without creating them.
struct GroupRecords {
    // recordsOf fills these by position, so their order must match its return statements. Settings
    // declares lifeGems before highCombo, the other way round.
    std::int64_t bestScore = 0, highCombo = 0, lifeGems = 0;
};
GroupRecords recordsOf(Game& game, bool easy) {
    const Settings& s = game.settings;
    // On easy, the easy column comes from the settings in memory and the shared column from the
    // files; on medium or hard it is the reverse.
    if (easy == s.easyRecords()) return {s.bestScore, s.highCombo, s.lifeGems};
    const storage::RecordFiles& files = easy ? storage::kEasyRecords : storage::kSharedRecords;
    auto& values = game.services.values;
    return {storage::parseRecord(values.readIfPresent(files.bestScore)),
            storage::parseRecord(values.readIfPresent(files.highCombo)),
            storage::parseRecord(values.readIfPresent(files.lifeGems))};
}

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// row without a case. The empty string at the end is for a value outside the enum.
std::string cellText(BoardRow row, const GroupRecords& r, const GroupStats& s) {
    switch (row) {
        case BoardRow::BestScore: return formatThousands(r.bestScore);
        case BoardRow::BestCombo: return std::to_string(r.highCombo);
        case BoardRow::LifeGems: return formatThousands(r.lifeGems);
        case BoardRow::Runs: return formatThousands(s.runs);
        case BoardRow::TimePlayed: return formatDuration(s.playedMs);
        case BoardRow::TotalScore: return formatThousands(s.totalScore);
        case BoardRow::LongestRun: return formatDuration(s.longestRunMs);
        case BoardRow::Checkpoints: return formatThousands(s.checkpoints);
        case BoardRow::EndedByBunny: return std::to_string(s.endedBy[static_cast<std::size_t>(EndCause::Bunny)]);
        case BoardRow::EndedByBomb: return std::to_string(s.endedBy[static_cast<std::size_t>(EndCause::Bomb)]);
        case BoardRow::EndedByBigEnemy: return std::to_string(s.endedBy[static_cast<std::size_t>(EndCause::BigEnemy)]);
        case BoardRow::EndedByPond: return std::to_string(s.endedBy[static_cast<std::size_t>(EndCause::Pond)]);
    }
    return {};
}

// Rewrites all 24 cells, 12 rows in two columns, fetching a column's records once and not again
// for every row.
void fill(Game& game) {
    ScoresBoard& b = game.scoresBoard;
    for (std::size_t c = 0; c < 2; ++c) {
        const bool easy = c == 0;
        const GroupRecords records = recordsOf(game, easy);
        const GroupStats& stats = game.stats.of(easy);
        for (std::size_t i = 0; i < kRows.size(); ++i) b.cells[i][c].setText(cellText(kRows[i].row, records, stats));
    }
}

}  // namespace

void toggleScoresBoard(Game& game) {
    ScoresBoard& b = game.scoresBoard;
    if (b.open) {
        closeScoresBoard(game);
        return;
    }
    if (!b.root.valid()) build(game);
    fill(game);
    // The order matters: the board comes to the front first and the SCORES button after it. The
    // other way round, the shade would cover the button and take its touches.
    b.root.toFront();
    b.root.show();
    game.menu.openfeintButton.node().toFront();  // lit above the shade: a second press closes
    b.open = true;
    game.ctx.trace().emit("scores_board", engine::Json{{"op", "open"}});
}

void closeScoresBoard(Game& game) {
    ScoresBoard& b = game.scoresBoard;
    // Closing a board that is not open does nothing, so no second close event is traced.
    if (!b.open) return;
    b.root.hide();
    b.open = false;
    game.ctx.trace().emit("scores_board", engine::Json{{"op", "close"}});
}

}  // namespace gemwood::game
