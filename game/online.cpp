/*
 * Ties the game scene to the scores service: it takes over a requested daily run, shows under the
 * results what became of a sent run, and asks the player for a name. The service is polled, not
 * waited for: buildOnline registers a frame listener whose follow compares the service's present
 * answers with what `game.online` last showed. The run's ticket links the results to their fate,
 * and 0 means there is none to show. takeDailyRun has to come before buildOnline, which reads the
 * daily for its label, and showRunFate does nothing until buildOnline has made the plate.
 */
#include "game/online.hpp"

#include "game/game.hpp"
#include "game/powerups.hpp"

namespace gemwood::game {
namespace {

using engine::Color;
using services::RunFate;

constexpr Color kPlateFace{42, 47, 92, 230};
constexpr Color kPlateText{246, 231, 193, 255};
constexpr double kPlateW = 216, kPlateH = 22, kPlateY = 299;  // between MENU and the corner label
// The slowest results tween takes 2800 ms, which leaves 1700 ms to read the line.
constexpr std::int64_t kAskNameAfterMs = 4500;  // the results' slide-in and a look at the place first
constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_";

// The name entry in the game's board colours.
constexpr engine::TextEntryLook kEntryLook{
    engine::BoardColors{Color{46, 33, 24, 255}, Color{185, 120, 63, 255}, Color{42, 47, 92, 255}},
    Color{246, 231, 193, 255},
    Color{255, 248, 228, 255}, Color{46, 33, 24, 255},
    Color{246, 231, 193, 255}, Color{46, 33, 24, 255}, Color{226, 205, 156, 255}};

std::string scopeWord(services::WorldScope scope) {
    switch (scope) {
        case services::WorldScope::Day: return "today";
        case services::WorldScope::Week: return "this week";
        case services::WorldScope::All: return "of all time";
    }
    return {};
}

// What the results say of the run's way to the world's boards.
std::string fateLine(const Game& game, const RunFate& fate) {
    // Empty outside a daily scene, so the lines below can put it in front unconditionally.
    const std::string daily = game.daily ? "Daily #" + std::to_string(game.daily->number) + ": " : std::string();
    switch (fate.stage) {
        case RunFate::Stage::Queued:
            // A status from the service replaces the whole line, daily prefix included; with none,
            // a queued run reads the same as a sent one.
            if (!game.services.scores.status().empty()) return std::string(game.services.scores.status());
            [[fallthrough]];
        case RunFate::Stage::Sent: return daily + "sending your run to the world...";
        // Cut to suit the small plate; a shorter message passes whole.
        case RunFate::Stage::Refused: return fate.message.substr(0, 60);
        case RunFate::Stage::Ranked: break;
    }
    if (fate.practice) return daily + "practice, not ranked";
    // Only a rank from 1 up is a place that can be told.
    if (fate.rank <= 0) return daily + "your run is on the world's boards";
    // Rank 1234 of 56789 in the week's scope reads "World: #1,234 of 56,789 this week". A daily
    // has no scope word: "Daily #12: #3 of 40".
    const std::string place = "#" + formatThousands(fate.rank) + " of " + formatThousands(fate.of);
    return game.daily ? daily + place : "World: " + place + " " + scopeWord(fate.scope);
}

// Opens the entry and returns at once. The service is told that the question was put before any
// answer, so this does not depend on a name being chosen.
void askForName(Game& game) {
    Online& o = game.online;
    auto& scores = game.services.scores;
    scores.askedForName();
    engine::TextEntrySpec spec{"Your name on the world's boards", scores.playerName(), services::kMaxPlayerName,
                               kNameCharacters, false};
    o.nameEntry.open(game.ctx, game.group, spec, kEntryLook,
                     [&game](const std::string& name) {
                         Online& on = game.online;
                         // An unchanged name needs no request, so the entry just closes.
                         if (name == game.services.scores.playerName()) {
                             on.nameEntry.close();
                             return;
                         }
                         // The entry stays open from here; follow closes it or shows the refusal
                         // once the service has answered.
                         on.asking = true;
                         on.nameEntry.setMessage("Saving...");
                         game.services.scores.rename(name);
                     },
                     [&game] { game.online.asking = false; });
    o.nameEntry.setMessage("Until you choose, you play as " + scores.playerName());
}

// Once a frame: the results' line follows the run's fate, and the name's answer the entry.
void follow(Game& game) {
    Online& o = game.online;
    auto& scores = game.services.scores;
    if (o.rankPlate.visible() && game.run.ticket != 0) {
        if (const std::optional<RunFate> fate = scores.fate(game.run.ticket)) {
            const std::string line = fateLine(game, *fate);
            // Text and trace change only with the line, so the trace gets one event for each
            // change and not one a frame.
            if (line != o.rankShown) {
                o.rankShown = line;
                o.rankText.setText(line);
                game.ctx.trace().emit("world_rank", engine::Json{{"text", line}});
            }
            // Results that came at 10000 ms allow the question from 14500 ms on; -1 means that no
            // results have come yet.
            const bool resultsSettled = o.resultsAtMs >= 0 && game.ctx.now().wholeMs() - o.resultsAtMs >= kAskNameAfterMs;
            if (fate->stage == RunFate::Stage::Ranked && scores.wantsName() && resultsSettled && !o.nameEntry.isOpen() &&
                !game.run.isPlaying)
                askForName(game);
        }
    }
    // Outside the plate's condition, so an answer still reaches an open entry when the plate is
    // hidden.
    if (o.asking && o.nameEntry.isOpen()) {
        const services::PlayerAnswer& answer = scores.playerAnswer();
        if (answer.state == services::PlayerAnswer::State::Done) {
            o.asking = false;
            o.nameEntry.close();
        } else if (answer.state == services::PlayerAnswer::State::Refused) {
            // The entry stays open with the reason, and the player can send another name.
            o.asking = false;
            o.nameEntry.setMessage(answer.message);
        }
    }
}

}  // namespace

void takeDailyRun(Game& game) {
    auto& scores = game.services.scores;
    const std::optional<services::DailyRun> daily = scores.dailyToPlay();
    if (!daily) return;
    // The request is used up here; otherwise the next scene would play the daily again.
    scores.playDailyNext(std::nullopt);
    game.daily = DailyRun{daily->day, daily->seed};
}

void applyDailySettings(Settings& s) {
    const Difficulty& medium = kDifficulties[0];
    s.difficulty = &medium;
    s.defaultMoveSpeed = medium.moveSpeed;
    // Overwrites the speed that enterAttract scales, so a call after it would undo the menu's
    // slowdown.
    s.gameMoveSpeed = medium.moveSpeed;
    s.unlockedItems = kTopUnlockLevel;
    // Both levels are equal, so unlockAnnouncementFor finds no rise during a daily and the results
    // come without a full-screen image.
    s.oldUnlocked = kTopUnlockLevel;
    // The daily keeps no record of this device's: its best is the world's board.
    s.bestScore = 0;
    s.highCombo = 0;
    s.lifeGems = 0;
}

std::string dailyLabel(const Game& game) {
    if (!game.daily) return std::string(game.settings.difficulty->label);
    const std::string label = "Daily #" + std::to_string(game.daily->number);
    // Only a definite false from the service adds the word.
    return game.services.scores.dailyRanked() == false ? label + " practice" : label;
}

void buildOnline(Game& game) {
    // Leaves rankPlate invalid and no listener registered, which is what showRunFate tests.
    if (!game.services.scores.available()) return;
    Online& o = game.online;
    auto& d = game.ctx.display();
    o.rankPlate = d.newGroup(game.group);
    o.rankPlate.setName("worldRank");
    // Covers x 132 to 348 and y 288 to 310; a corner radius of half the height makes the ends
    // round.
    d.newRoundedRect(o.rankPlate, 240 - kPlateW / 2, kPlateY - kPlateH / 2, kPlateW, kPlateH, kPlateH / 2, kPlateFace);
    o.rankText = halfScaleText(game.ctx, o.rankPlate, "", 18, kPlateText);
    o.rankText.setPosition(240, kPlateY);
    o.rankText.setName("worldRankText");
    o.rankPlate.hide();
    // Copied into the listener, which keeps it from frame to frame as the label now on screen.
    std::string shownLabel = dailyLabel(game);
    game.ctx.addFrameListener("online", [&game, shownLabel]() mutable {
        follow(game);
        // A daily attempt learns from the service whether it is the day's ranked one.
        if (!game.daily) return;
        const std::string label = dailyLabel(game);
        if (label == shownLabel) return;
        shownLabel = label;
        game.hud.difficultyLabel.setText(label);
        // Keeps the right edge at 460 as the text changes length. The text is drawn at half scale
        // and placed by its centre: a width of 200 is drawn 100 wide, so its centre goes to 410.
        game.hud.difficultyLabel.setX(460 - game.hud.difficultyLabel.width() * 0.5 / 2);
    });
}

void showRunFate(Game& game) {
    Online& o = game.online;
    if (!o.rankPlate.valid()) return;
    // Starts the wait before the name's question anew for each run's results.
    o.resultsAtMs = game.ctx.now().wholeMs();
    // Forgetting the last line makes follow set and trace this run's line even if it reads the
    // same.
    o.rankShown.clear();
    o.rankPlate.setVisible(game.run.ticket != 0);
    o.rankPlate.toFront();
    // Called at once, so a fate already known shows without waiting for the next frame.
    follow(game);
}

}  // namespace gemwood::game
