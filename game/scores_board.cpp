/*
 * Builds and fills the scores panel: one tab with this device's records and two with lists from
 * the scores service. The panel is built at its first opening, and from then on it is only shown,
 * hidden and refilled. Changes of content go through showBoardTab, whether they come from an
 * opening, a tab, a scope button or the frame listener that watches the service's version. A list
 * is first requested and then read as the service holds it at that moment, so it can show as
 * loading and fill in on a later frame. The chosen tab and scope stay in Game's ScoresBoard
 * between openings.
 */
#include "game/scores_board.hpp"

#include <algorithm>
#include <string>

#include "game/game.hpp"
#include "game/hud.hpp"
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
constexpr double kTitleY = 22, kTabsTop = 36, kTabsBottom = 56, kHeaderY = 70, kFirstRowY = 88, kRowStep = 17;
constexpr double kSectionGap = 8;                           // before the stats and the causes
// The world lists: the scope buttons (or the daily's heading and note), the rows, a footer.
constexpr double kScopesTop = 62, kScopesBottom = 80, kHeadingY = 70, kNoteY = 87, kFirstLineY = 104, kFooterY = 296;
// Ranks end at 280, 8 units before the names begin, so longer ranks grow to the left, away from
// the names. Scores grow to the left from 458, inside the panel's right edge at 236 + 238 = 474.
constexpr double kRankRight = 280, kNameLeft = 288, kScoreRight = 458;
constexpr Color kTabFace{58, 65, 128, 255};
constexpr Color kTabHeld{78, 86, 160, 255};
constexpr Color kMineColor{255, 200, 90, 255};
constexpr Color kMineMark{242, 140, 40, 70};
constexpr Color kNoteColor{190, 196, 232, 255};
constexpr double kTextSize = 18, kHeaderSize = 16, kTitleSize = 28, kTabSize = 16;  // drawn at half scale
constexpr double kCloseX = 452, kCloseY = 26;

// One line of the device tab. Sections have to be numbered upwards from 0 down the table, because
// rowY turns the number into extra space and build draws a divider wherever it changes.
struct RowSpec {
    BoardRow row;
    std::string_view name;   // dump name part
    std::string_view label;
    int section;             // 0 records, 1 lifetime, 2 what ended the runs
};
// The position in this table is both the place on the panel and the first index into the board's
// cells. A list shorter than kBoardRows would still compile and end in rows without a label.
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
// Stops the build when a cause is added, since a new one needs a row in kRows and a case in
// cellText.
static_assert(kEndCauses.size() == 4, "one board row per end cause");
// Column 0 is easy and column 1 the records that medium and hard share; fill relies on this order
// when it takes c == 0 for easy.
constexpr std::array<std::string_view, 2> kColumnNames{"easy", "shared"};
constexpr std::array<std::string_view, 2> kColumnHeaders{"Easy", "Med. & Hard"};

// Each section pushes its rows down by one more gap. Row 0 stands at 88, row 3 (the first of
// section 1) at 88 + 51 + 8 = 147, and row 11 (section 2) at 88 + 187 + 16 = 291, still inside the
// panel, which ends at 314.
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

// A tab or a scope button: lit while it is the one chosen.
engine::TextButtonLook chooserLook(bool chosen) {
    return chosen ? engine::TextButtonLook{kTitleColor, kOutline, kTitleColor, kTabSize, 6}
                  : engine::TextButtonLook{kTabFace, kLabelColor, kTabHeld, kTabSize, 6};
}

// Indexed by BoardTab: build casts a button's position to the enum, so the names, the labels and
// the enum must keep one order.
constexpr std::array<std::string_view, kBoardTabs> kTabNames{"device", "world", "daily"};
constexpr std::array<std::string_view, kBoardTabs> kTabLabels{"This device", "World", "Daily"};
// The labels below and the board's scope buttons are matched to these by position.
constexpr std::array kScopes{services::WorldScope::Day, services::WorldScope::Week, services::WorldScope::All};
constexpr std::array<std::string_view, 3> kScopeLabels{"Today", "This week", "All time"};

// A text whose right edge stands at `right`.
void alignRight(Node t, double right) { t.setX(right - t.width() * t.xScale() / 2); }

// One set of objects serves both the World and the Daily tab. The fill functions decide which
// parts show: the scope buttons for World, the heading and the note for Daily.
void buildWorldView(Game& game) {
    ScoresBoard& b = game.scoresBoard;
    auto& d = game.ctx.display();
    b.worldView = d.newGroup(b.root);
    // (238 - 28) / 3 = 70 units for each scope. The second starts at 236 + 14 + 70 = 320 and its
    // button covers 322 to 388, which leaves 4 units between neighbours.
    constexpr double kScopeW = (kPanelW - 28) / 3;
    for (std::size_t i = 0; i < kScopes.size(); ++i) {
        const double left = kPanelLeft + 14 + static_cast<double>(i) * kScopeW;
        b.scopes[i] = engine::TextButton(game.ctx, b.worldView, "scoresBoard.scope." + std::string(services::scopeName(kScopes[i])),
                                         kScopeLabels[i], engine::Bounds{left + 2, kScopesTop, left + kScopeW - 2, kScopesBottom},
                                         chooserLook(false), [&game, scope = kScopes[i]] {
                                             pressMainButton(game);
                                             // Stored before the tab is shown again, because
                                             // fillWorld reads it to choose the list and the lit
                                             // button.
                                             game.scoresBoard.scope = scope;
                                             showBoardTab(game, BoardTab::World);
                                         });
    }
    b.heading = text(game, b.worldView, "", kTextSize, kTitleColor, "scoresBoard.heading");
    b.heading.setPosition(kPanelLeft + kPanelW / 2, kHeadingY);
    b.note = text(game, b.worldView, "", kHeaderSize, kNoteColor, "scoresBoard.note");
    b.note.setPosition(kPanelLeft + kPanelW / 2, kNoteY);
    // Lines step by 17 from 104: an eleventh would stand at 274, but a twelfth at 291 would run
    // into the footer at 296. A larger kWorldRows needs another layout.
    for (std::size_t i = 0; i < kWorldRows; ++i) {
        const double y = kFirstLineY + static_cast<double>(i) * kRowStep;
        const std::string name = "scoresBoard.line." + std::to_string(i + 1);
        WorldLine& line = b.lines[i];
        // Made before the texts of its line so that it lies behind them. Its top is half a row
        // above y, since y is the middle of the line.
        line.mark = d.newRoundedRect(b.worldView, kPanelLeft + 10, y - kRowStep / 2, kPanelW - 20, kRowStep, 4, kMineMark);
        line.rank = text(game, b.worldView, "", kTextSize, kLabelColor, name + ".rank");
        line.name = text(game, b.worldView, "", kTextSize, kLabelColor, name + ".name");
        line.name.setRef(RefPoint::LeftCenter);
        line.score = text(game, b.worldView, "", kTextSize, kNumberColor, name + ".score");
        // Only the name gets its x here. The rank and the score wait for fillLines, which aligns
        // them by their right edge once their text is known.
        for (Node n : {line.rank, line.name, line.score}) n.setY(y);
        line.name.setX(kNameLeft);
    }
    b.footer = text(game, b.worldView, "", kHeaderSize, kNoteColor, "scoresBoard.footer");
    b.footer.setPosition(kPanelLeft + kPanelW / 2, kFooterY);
}

void build(Game& game) {
    ScoresBoard& b = game.scoresBoard;
    auto& d = game.ctx.display();
    b.root = d.newGroup(game.group);
    b.root.setName("scoresBoard");
    // Made first so that it lies under the panel; the buttons created later stay above it and keep
    // their touches.
    b.shade = d.newRect(b.root, 0, 0, 480, 320, kShade);
    b.shade.setTouchListener([](const engine::TouchEvent&) { return true; });  // nothing beneath
    engine::newFramedBoard(d, b.root, kPanelLeft, kPanelTop, kPanelW, kPanelH, 14, {kOutline, kWood, kFace});
    Node title = text(game, b.root, "SCORES", kTitleSize, kTitleColor, "scoresBoard.title");
    title.setRef(RefPoint::LeftCenter);
    title.setPosition(kLabelX, kTitleY);
    constexpr double kTabW = (kPanelW - 28) / kBoardTabs;
    for (std::size_t i = 0; i < kBoardTabs; ++i) {
        const double left = kPanelLeft + 14 + static_cast<double>(i) * kTabW;
        b.tabs[i] = engine::TextButton(game.ctx, b.root, "scoresBoard.tab." + std::string(kTabNames[i]), kTabLabels[i],
                                       engine::Bounds{left + 2, kTabsTop, left + kTabW - 2, kTabsBottom}, chooserLook(false),
                                       [&game, tab = static_cast<BoardTab>(i)] {
                                           pressMainButton(game);
                                           showBoardTab(game, tab);
                                           game.ctx.trace().emit("scores_board", engine::Json{{"op", "tab"}, {"tab", kTabNames[static_cast<std::size_t>(tab)]}});
                                       });
    }
    // The device's records have a group of their own, so switching tabs is a matter of showing one
    // group and hiding the other.
    b.deviceView = d.newGroup(b.root);
    for (std::size_t c = 0; c < 2; ++c)
        text(game, b.deviceView, kColumnHeaders[c], kHeaderSize, kTitleColor,
             std::string("scoresBoard.") + std::string(kColumnNames[c]))
            .setPosition(kColumnX[c], kHeaderY);
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const double y = rowY(i);
        // Puts the line midway between two sections. Before row 3, at y 147, it starts at 147 -
        // 8.5 - 4 - 0.5 = 134 and is 1 high, between the lower edge of row 2 at 130.5 and the
        // upper edge of row 3 at 138.5.
        if (i > 0 && kRows[i].section != kRows[i - 1].section)
            d.newRect(b.deviceView, kPanelLeft + 12, y - kRowStep / 2 - kSectionGap / 2 - 0.5, kPanelW - 24, 1, kDividerColor);
        const std::string name = std::string("scoresBoard.") + std::string(kRows[i].name);
        Node label = text(game, b.deviceView, kRows[i].label, kTextSize, kLabelColor, name);
        label.setRef(RefPoint::LeftCenter);
        label.setPosition(kLabelX, y);
        for (std::size_t c = 0; c < 2; ++c) {
            b.cells[i][c] = text(game, b.deviceView, "0", kTextSize, kNumberColor, name + "." + std::string(kColumnNames[c]));
            b.cells[i][c].setPosition(kColumnX[c], y);
        }
    }
    buildWorldView(game);
    b.closeButton = game.ctx.newImageButton(b.root, {"closebtn.png", "closebtn-over.png", 28, 28, "scoresBoardClose"},
                                            [&game](engine::ImageButton self) { onClose(game, self); });
    b.closeButton.node().setPosition(kCloseX, kCloseY);
    b.closeButton.node().setName("scoresBoardClose");
    // Keys and a controller stay on the board while it shows; Escape or B close it.
    game.ctx.addFocusLayer(b.root, [&game] { return game.ctx.focus().press(game.scoresBoard.closeButton.node()); });
    // While it shows, what the scores service answers comes onto it.
    game.ctx.addFrameListener("scoresBoard", [&game] {
        ScoresBoard& board = game.scoresBoard;
        // showBoardTab notes the version it drew, so one change leads to one refill and not to one
        // on each frame. The device tab is left out because its numbers do not come from the
        // service.
        if (board.open && board.tab != BoardTab::Device && board.shownVersion != game.services.scores.version())
            showBoardTab(game, board.tab);
    });
}

// The records of a group: this scene's own from its settings, which the last game over has
// brought up to date, the other's from its files, read without creating them.
struct GroupRecords {
    std::int64_t bestScore = 0, highCombo = 0, lifeGems = 0;
};
GroupRecords recordsOf(Game& game, bool easy) {
    const Settings& s = game.settings;
    // In an easy game the easy column comes from memory and the shared one from the files; in a
    // game on the shared records it is the other way round.
    if (easy == s.easyRecords()) return {s.bestScore, s.highCombo, s.lifeGems};
    const storage::RecordFiles& files = easy ? storage::kEasyRecords : storage::kSharedRecords;
    auto& values = game.services.values;
    return {storage::parseRecord(values.readIfPresent(files.bestScore)),
            storage::parseRecord(values.readIfPresent(files.highCombo)),
            storage::parseRecord(values.readIfPresent(files.lifeGems))};
}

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
    // The switch has no default, so a compiler that warns about unhandled values can point out a
    // new BoardRow. This return serves a value outside the enum.
    return {};
}

// Rewrites each cell at every showing, so records and statistics changed since the last one appear
// without any further notice to the board.
void fill(Game& game) {
    ScoresBoard& b = game.scoresBoard;
    for (std::size_t c = 0; c < 2; ++c) {
        const bool easy = c == 0;
        const GroupRecords records = recordsOf(game, easy);
        const GroupStats& stats = game.stats.of(easy);
        for (std::size_t i = 0; i < kRows.size(); ++i) b.cells[i][c].setText(cellText(kRows[i].row, records, stats));
    }
}


// A list writes only the lines it needs, so without this the rows of a longer list shown before
// would stay below a shorter one.
void clearLines(ScoresBoard& b) {
    for (WorldLine& line : b.lines) {
        line.mark.hide();
        for (Node n : {line.rank, line.name, line.score}) n.setText("");
    }
}

// The rows of a world board: the top, then where the player's place lies below it, with a
// gap between where places are left out. Where not all fit, the player's own row stays, with
// as many of its neighbours above and below as there is room for.
std::vector<services::WorldRow> rowsToShow(const services::WorldBoard& board) {
    std::vector<services::WorldRow> rows = board.rows;
    // A gap is a jump of more than one between neighbouring ranks: 3 then 57 is one, while 3 then
    // 4, or 3 twice, is not. The first row has no gap before it.
    const auto gapAt = [&](std::size_t i) { return i > 0 && rows[i].rank > rows[i - 1].rank + 1; };
    std::size_t lines = rows.size();
    // A gap costs a line of its own, as fillLines writes dots there, so 8 rows with one gap need 9
    // lines.
    for (std::size_t i = 0; i < rows.size(); ++i) lines += gapAt(i) ? 1 : 0;
    if (lines <= kWorldRows) return rows;
    const auto mine = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.mine; });
    if (mine == rows.end()) {
        rows.resize(kWorldRows);
        return rows;
    }
    // The top is the rows before the first gap; the neighbourhood is cut round the player.
    std::size_t top = 1;
    while (top < rows.size() && !gapAt(top)) ++top;
    if (static_cast<std::size_t>(mine - rows.begin()) < top) {
        rows.resize(kWorldRows);
        return rows;
    }
    // The top gives way until one line is left for the gap and at least one for the player. If
    // kWorldRows were 10, a top of 5 would leave room for 4 rows, and a top of 12 would be cut to
    // 8 and leave room for 1.
    const std::size_t room = kWorldRows - std::min(top, kWorldRows - 2) - 1;  // the gap takes a line
    top = std::min(top, kWorldRows - 2);
    const std::size_t at = static_cast<std::size_t>(mine - rows.begin());
    // Starts the window about half the room above the player, but not before the end of the top.
    // The player's index is not below top here, as the earlier return took that case and top has
    // only shrunk since, so the unsigned subtraction cannot wrap.
    std::size_t from = at - std::min(at - top, (room - 1) / 2);
    const std::size_t to = std::min(rows.size(), from + room);
    // Moves the window up when the list ends before it is full. With 12 rows, a top of 5 and room
    // for 4, a player at index 8 gets rows 7 to 10; one at index 11 would start at 10, and this
    // takes the start back to 8.
    from = to - std::min(room, to - top);
    std::vector<services::WorldRow> shown(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(top));
    shown.insert(shown.end(), rows.begin() + static_cast<std::ptrdiff_t>(from), rows.begin() + static_cast<std::ptrdiff_t>(to));
    return shown;
}

void fillLines(Game& game, const services::WorldBoard& board) {
    ScoresBoard& b = game.scoresBoard;
    clearLines(b);
    // The trace carries the list as the service gave it, before rowsToShow cuts it to the panel.
    game.ctx.trace().emit("world_board", [&] {
        engine::Json rows = engine::Json::array();
        for (const auto& r : board.rows) rows.push_back({{"rank", r.rank}, {"name", r.name}, {"score", r.score}, {"mine", r.mine}});
        return engine::Json{{"tab", kTabNames[static_cast<std::size_t>(b.tab)]}, {"rows", rows}, {"total", board.total}};
    });
    std::size_t at = 0;
    std::int64_t last = 0;
    for (const services::WorldRow& row : rowsToShow(board)) {
        if (at >= kWorldRows) break;
        // Dots go in only where a row has been written before and a line remains after them for
        // the row itself. Ranks 3 and 57 become "3.", "..." and "57." on three lines.
        if (last > 0 && row.rank > last + 1 && at + 1 < kWorldRows) {
            b.lines[at].rank.setText("...");
            alignRight(b.lines[at].rank, kRankRight);
            ++at;
        }
        last = row.rank;
        WorldLine& line = b.lines[at++];
        const Color color = row.mine ? kMineColor : kLabelColor;
        line.mark.setVisible(row.mine);
        line.rank.setText(formatThousands(row.rank) + ".");
        line.rank.setColor(color);
        alignRight(line.rank, kRankRight);
        line.name.setText(row.name);
        line.name.setColor(color);
        line.score.setText(formatThousands(row.score));
        line.score.setColor(row.mine ? kMineColor : kNumberColor);
        alignRight(line.score, kScoreRight);
    }
}

// The line under a world list: how many are on it, or why nothing shows yet.
std::string footerOf(const Game& game, const services::WorldBoard& board) {
    // A status from the service comes before anything about this one list, even when the list is
    // ready.
    const std::string_view status = game.services.scores.status();
    if (!status.empty()) return std::string(status);
    switch (board.state) {
        case services::WorldBoard::State::Loading: return "Asking the scores service...";
        case services::WorldBoard::State::Failed: return "The scores service does not answer now";
        case services::WorldBoard::State::Ready: break;
    }
    if (board.rows.empty()) return "No runs here yet: yours could be the first";
    const std::string players = formatThousands(board.total) + (board.total == 1 ? " player" : " players");
    // A rank above 0 means that the player is on the list. Rank 3 among 250 reads "You are #3 of
    // 250 players", and without a rank only the count of players stays.
    return board.myRank > 0 ? "You are #" + formatThousands(board.myRank) + " of " + players : players;
}

void fillWorld(Game& game) {
    ScoresBoard& b = game.scoresBoard;
    auto& scores = game.services.scores;
    // The buttons are shown again each time because fillDaily hides them.
    for (std::size_t i = 0; i < kScopes.size(); ++i) {
        b.scopes[i].group().show();
        b.scopes[i].setLook(chooserLook(kScopes[i] == b.scope));
    }
    // The heading stands at y 70, amid the scope buttons at 62 to 80, so it has to be empty while
    // they show.
    b.heading.setText("");
    // The last field is the day of a daily run, as fillDaily uses it; a world list has none and
    // passes 0.
    const services::BoardKey key{game.settings.difficulty->name, b.scope, 0};
    scores.requestBoard(key);
    const services::WorldBoard board = scores.board(key);
    b.note.setText("");
    fillLines(game, board);
    b.footer.setText(footerOf(game, board));
}

void fillDaily(Game& game) {
    ScoresBoard& b = game.scoresBoard;
    auto& scores = game.services.scores;
    for (auto& scope : b.scopes) scope.group().hide();
    // Needed for the early return below, which leaves before fillLines would clear the lines of
    // the list shown last.
    clearLines(b);
    const std::optional<services::DailyRun> daily = scores.daily();
    // Until the service has told of a daily there is no day to build a key from, so nothing is
    // requested and the footer gives the reason.
    if (!daily) {
        b.heading.setText("Daily run");
        b.note.setText("");
        b.footer.setText(scores.status().empty() ? std::string("Asking the scores service...") : std::string(scores.status()));
        return;
    }
    b.heading.setText("Daily #" + std::to_string(daily->day) + "   " + daily->date);
    // The difficulty is fixed, not taken from the player's settings, because the daily run is
    // played on medium whatever those say.
    const services::BoardKey key{"medium", services::WorldScope::Day, daily->day};
    scores.requestBoard(key);
    const services::WorldBoard board = scores.board(key);
    b.note.setText(board.myRank > 0 ? "Your ranked run is #" + formatThousands(board.myRank) + " today"
                                    : "Everyone's same run today: DAILY on the menu");
    fillLines(game, board);
    b.footer.setText(footerOf(game, board));
}

}  // namespace

void showBoardTab(Game& game, BoardTab tab) {
    ScoresBoard& b = game.scoresBoard;
    // Does nothing before the first opening has built the panel, so the views and buttons used
    // below exist.
    if (!b.root.valid()) return;
    // Without a scores service there is no world to show: this device's records alone.
    if (!game.services.scores.available()) tab = BoardTab::Device;
    b.tab = tab;
    for (std::size_t i = 0; i < kBoardTabs; ++i) {
        // Without a service the whole row of tabs goes, the device's own included, as there is
        // nothing to switch between.
        b.tabs[i].group().setVisible(game.services.scores.available());
        b.tabs[i].setLook(chooserLook(static_cast<BoardTab>(i) == tab));
    }
    b.deviceView.setVisible(tab == BoardTab::Device);
    b.worldView.setVisible(tab != BoardTab::Device);
    // Read before the fill, not after it: if the version moves while the fill runs, the two differ
    // and the frame listener draws the newer answer.
    b.shownVersion = game.services.scores.version();
    switch (tab) {
        case BoardTab::Device: fill(game); break;
        case BoardTab::World: fillWorld(game); break;
        case BoardTab::Daily: fillDaily(game); break;
    }
}

void toggleScoresBoard(Game& game) {
    ScoresBoard& b = game.scoresBoard;
    if (b.open) {
        closeScoresBoard(game);
        return;
    }
    if (!b.root.valid()) build(game);
    // Raised at each opening, since objects made after the panel would otherwise cover it. The
    // menu button has to follow, or the shade would lie over it and take its presses.
    b.root.toFront();
    b.root.show();
    game.menu.openfeintButton.node().toFront();  // lit above the shade: a second press closes
    b.open = true;
    game.ctx.trace().emit("scores_board", engine::Json{{"op", "open"}});
    // A daily scene's board opens on the daily's tab, any other on the tab it showed last.
    showBoardTab(game, game.daily ? BoardTab::Daily : b.tab);
}

// Closing a closed board returns early and leaves no trace entry. The objects, the tab and the
// scope are kept for the next opening, and the frame listener idles while open is false.
void closeScoresBoard(Game& game) {
    ScoresBoard& b = game.scoresBoard;
    if (!b.open) return;
    b.root.hide();
    b.open = false;
    game.ctx.trace().emit("scores_board", engine::Json{{"op", "close"}});
}

}  // namespace gemwood::game
