/*
 * Turns a finished run into a picture and a line of text and hands both to the device's sharing.
 * The card is a hidden group of display objects; each share writes the run's numbers into its four
 * texts, renders the group to PNG and saves it as a new file. Success and failure alike end in a
 * trace entry and a notice to the player, but sharing is reached only with a saved file.
 */
#include "game/score_card.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/printable.hpp"
#include "game/game.hpp"
#include "storage/new_file.hpp"

namespace gemwood::game {
namespace {

using engine::Color;
using engine::Node;

// Tied to the picture's size in the header: 480 * 2.5 = 1200 and 252 * 2.5 = 630. A change to one
// side needs the matching change to the other.
constexpr double kCardW = 480, kCardH = 252;
constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kPlateText{220, 220, 220, 255};
constexpr Color kBand{0, 0, 0, 255};

// What the player is told of a card that could not be saved, by the system's reason.
struct SaveFailure {
    storage::Errno error;
    std::string_view told;
};
constexpr std::string_view kDiskFull = "the disk is full", kNotWritable = "the folder is not writable",
                           kNoFolder = "the folder is missing";
// Several system errors share one phrase: no space, a used-up quota and a file too large are all
// told as a full disk.
constexpr std::array kSaveFailures{
    SaveFailure{ENOSPC, kDiskFull},    SaveFailure{EDQUOT, kDiskFull},    SaveFailure{EFBIG, kDiskFull},
    SaveFailure{EACCES, kNotWritable}, SaveFailure{EPERM, kNotWritable},  SaveFailure{EROFS, kNotWritable},
    SaveFailure{ENOENT, kNoFolder},    SaveFailure{ENOTDIR, kNoFolder},
};
constexpr std::string_view kSaveFailedOtherwise = "the disk reported an error";

// Error 0 has no row and would be told as a disk error, so this is for failed saves only.
std::string_view toldOf(storage::Errno error) {
    for (const SaveFailure& failure : kSaveFailures)
        if (failure.error == error) return failure.told;
    return kSaveFailedOtherwise;
}

Node named(Node n, std::string_view name) {
    n.setName(name);
    return n;
}

// Needed only while c.root is not valid. The pieces are made from back to front: scenery, band,
// banners, then what stands on them.
void build(Game& game) {
    ScoreCard& c = game.scoreCard;
    auto& d = game.ctx.display();
    const Theme& scenery = *game.settings.theme;
    c.root = named(d.newGroup(game.group), "scoreCard");
    c.root.hide();
    // At 320 units high and centred on 126, the background runs from -34 to 286, so 34 units fall
    // outside the card at the top and at the bottom.
    d.newImage(c.root, scenery.background, kCardW, 320).setPosition(kCardW / 2, kCardH / 2);
    d.newImage(c.root, scenery.treesLeft, kStripW, kStripH).setPosition(kStripW / 2, kCardH / 2);
    d.newImage(c.root, scenery.treesRight, kStripW, kStripH).setPosition(kCardW - kStripW / 2, kCardH / 2);
    // From 178 down 74 units, the band ends exactly at the card's lower edge, 252. Its low alpha
    // lets the scenery through behind the plate and the texts.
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

}  // namespace

std::string shareLine(const Game& game) {
    // The world's place, once the scores service has ranked the run.
    std::string place;
    // A place is named only when the service knows the run's fate, its rank is above 0 and it was
    // no practice run. Rank 3 of 250 gives " (#3 of 250)"; the leading space belongs to the place,
    // so the line reads right without one too.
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
    // Empty when no picture could be made; the save is then skipped and the last notice says so.
    const std::optional<std::string> png = game.ctx.display().renderPng(c.root, kCardPixelW, kCardPixelH, kCardPixelsPerUnit);
    const std::string folder = game.ctx.device().picturesDir().string();
    storage::NewFile saved{};
    if (png) {
        // Runs of equal score ask for the same base name, so the name in use is known only from
        // saved.path, which the trace, the sharing and the notice all take.
        saved = storage::saveAsNewFile(game.services.pictures, folder, "gemwood-score-" + std::to_string(game.score()),
                                       ".png", *png);
        // The log gets the step and the system's own message, while the player gets the short
        // phrase of toldOf. failedStep is printed by its length because it need not end in a null.
        if (saved.error != 0)
            std::fprintf(stderr, "gemwood: cannot save the score card %s (%.*s): %s\n",
                         engine::printable(saved.path).c_str(),
                         static_cast<int>(saved.failedStep.size()), saved.failedStep.data(),
                         std::generic_category().message(saved.error).c_str());
    }
    // The error alone does not decide: without a picture nothing was saved, and saved still holds
    // its initial value.
    const bool ok = png && saved.error == 0;
    const std::string line = shareLine(game);
    // Traced before the failure branch returns, so a failed share leaves an entry as well.
    game.ctx.trace().emit("share", engine::Json{{"file", saved.path}, {"ok", ok}, {"text", line}});
    if (!ok) {
        game.hud.showNotice(game.ctx, png ? "The score card could not be saved: " + std::string(toldOf(saved.error))
                                          : std::string("The score card could not be made"));
        return;
    }
    game.ctx.device().share(saved.path, line);
    game.hud.showNotice(game.ctx, "Score card saved: " + std::filesystem::path(saved.path).filename().string());
}

}  // namespace gemwood::game
