#include "game/score_card.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "game/game.hpp"

namespace gemwood::game {
namespace {

using engine::Color;
using engine::Node;

constexpr double kCardW = 480, kCardH = 252;
constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kPlateText{220, 220, 220, 255};
constexpr Color kBand{0, 0, 0, 255};
constexpr int kMaxNameTries = 100;  // "-2" to "-99" after a name already taken

Node named(Node n, std::string_view name) {
    n.setName(name);
    return n;
}

void build(Game& game) {
    ScoreCard& c = game.scoreCard;
    auto& d = game.ctx.display();
    const Theme& scenery = *game.settings.theme;
    c.root = named(d.newGroup(game.group), "scoreCard");
    c.root.hide();
    d.newImage(c.root, scenery.background, kCardW, 320).setPosition(kCardW / 2, kCardH / 2);
    d.newImage(c.root, scenery.treesLeft, kStripW, kStripH).setPosition(kStripW / 2, kCardH / 2);
    d.newImage(c.root, scenery.treesRight, kStripW, kStripH).setPosition(kCardW - kStripW / 2, kCardH / 2);
    Node band = d.newRect(c.root, 0, 178, kCardW, 74, kBand);
    band.setAlpha(0.35);
    d.newImage(c.root, "quickstartbanner.png", 480, 84).setPosition(240, 44);
    d.newImage(c.root, "highscorebanner.png", 480, 84).setPosition(240, 132);
    c.scoreText = named(halfScaleText(game.ctx, c.root, "0", 76, kWhite), "scoreCard.score");
    c.scoreText.setPosition(240, 131);
    d.newImage(c.root, "gemscorebg.png", 284, 48).setPosition(240, 214);
    c.comboText = named(halfScaleText(game.ctx, c.root, "", 26, kPlateText), "scoreCard.combo");
    c.comboText.setPosition(240, 214);
    d.newImage(c.root, game.settings.character->art[scenery.art].frames[0], 64, 64).setPosition(50, 214);
    c.difficultyText = named(halfScaleText(game.ctx, c.root, "", 32, kWhite), "scoreCard.difficulty");
    c.difficultyText.setPosition(430, 204);
    c.characterText = named(halfScaleText(game.ctx, c.root, "", 24, kWhite), "scoreCard.character");
    c.characterText.setPosition(430, 226);
}

std::string difficultyLabel(const Game& game) {
    return game.daily ? "Daily #" + std::to_string(game.daily->number) : std::string(game.settings.difficulty->label);
}

std::filesystem::path freeName(const std::filesystem::path& dir, std::int64_t score) {
    const std::string stem = "gemwood-score-" + std::to_string(score);
    std::error_code error;
    std::filesystem::path file = dir / (stem + ".png");
    for (int n = 2; n < kMaxNameTries && std::filesystem::exists(file, error); ++n)
        file = dir / (stem + "-" + std::to_string(n) + ".png");
    return file;
}

}  // namespace

std::string shareLine(const Game& game) {
    // The world's place, once the scores service has ranked the run.
    std::string place;
    if (const auto fate = game.services.scores.fate(game.run.ticket); fate && fate->rank > 0 && !fate->practice)
        place = " (#" + formatThousands(fate->rank) + " of " + formatThousands(fate->of) + ")";
    const std::string where = game.daily ? "Gemwood " + difficultyLabel(game) + place : "Gemwood on " + difficultyLabel(game) + place;
    return "I scored " + formatThousands(game.score()) + " in " + where + " with " +
           std::string(game.settings.character->label) + ": best combo " +
           std::to_string(game.run.runBestCombo) + ", " + std::to_string(game.run.runGems) + " gems!";
}

void shareRun(Game& game) {
    ScoreCard& c = game.scoreCard;
    if (!c.root.valid()) build(game);
    c.scoreText.setText(formatThousands(game.score()));
    c.comboText.setText("Best combo " + std::to_string(game.run.runBestCombo) + "   Gems " +
                        std::to_string(game.run.runGems));
    c.difficultyText.setText(difficultyLabel(game));
    c.characterText.setText(game.settings.character->label);
    const std::string file = freeName(game.ctx.device().picturesDir(), game.score()).string();
    const bool ok = game.ctx.display().renderPng(c.root, kCardPixelW, kCardPixelH, kCardPixelsPerUnit, file);
    const std::string line = shareLine(game);
    game.ctx.trace().emit("share", engine::Json{{"file", file}, {"ok", ok}, {"text", line}});
    if (!ok) return;
    game.ctx.device().share(file, line);
    game.hud.showNotice(game.ctx, "Score card saved: " + std::filesystem::path(file).filename().string());
}

}  // namespace gemwood::game
