#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/display.hpp"
#include "engine/physics.hpp"
#include "game/sounds.hpp"
#include "storage/catalog.hpp"

namespace gemwood::game {

// The player's three choices as table rows. Each is resolved once, when the settings load,
// from the text of its value file; play reads the row's fields and never compares texts.

// A difficulty: how fast the world and the bunnies go, what it forgives, what it pays.
struct Difficulty {
    std::string_view name;     // "easy", as the console and the state dump show it
    std::string_view stored;   // what "difficulty.data" holds for it
    std::string_view label;    // the HUD's corner label
    double moveSpeed;          // units a frame, signed: negative scrolls the world down
    int bunnies;               // how many hopping enemies run
    double bunnySpeedAtBuild;  // units a frame the first two hop on their own when built
    double bunnySpeedAtRespawn;
    double checkpointSlowing;  // units a frame each checkpoint takes off the speed
    int bigEnemyPenalty;       // points the big enemy takes from a player with both hearts
    int wrapPoints;            // points each wrap of a left tree strip pays
    bool bombTakesOneHeart;    // else the bomb ends the run at once
    const storage::RecordFiles* records;
};
inline constexpr std::array kDifficulties{
    Difficulty{"medium", "0", "Medium", -7.7, 3, 0.5, -0.5, 0.4, 1000, 0, false, &storage::kSharedRecords},
    Difficulty{"easy", "1", "Easy", -7.3, 2, 0.4, -0.4, 0.2, 400, 25, true, &storage::kEasyRecords},
    Difficulty{"hard", "2", "Hard", -8.1, 3, 0.6, -0.6, 0.5, 1000, 0, false, &storage::kSharedRecords},
};
// The row of a stored text; an unknown text plays and keeps its records as easy.
const Difficulty& difficultyFor(std::string_view stored);

// How many art columns the per-kind art tables (characters, hazards) have: a theme picks one.
inline constexpr std::size_t kThemeArtColumns = 2;

// A theme: every image the scenery and the collectibles show, its colours and its music.
struct Theme {
    std::string_view name;
    std::size_t art;  // the column of the characters' and hazards' art tables
    std::string_view background;
    std::string_view treesLeft, treesRight;
    std::array<std::string_view, 3> grass;
    std::array<std::string_view, 4> gemFrames;  // a gem shows the frame of its kind roll
    std::string_view star;
    engine::Color backdrop;   // the darkest of the trees, for the bars around the picture
    engine::Color bestLabel;  // the best-score label's colour at each run's start
    std::optional<Sound> music;
};
inline constexpr std::array kThemes{
    Theme{"classic", 0, "background-standard.png", "trees-left.png", "trees-right.png",
          {"grass-f1.png", "grass-f2.png", "grass-f3.png"},
          {"bluegem.png", "greengem.png", "orangegem.png", "pinkgem.png"}, "star.png",
          engine::Color{0x2E, 0x21, 0x18, 255}, engine::Color{0, 0, 0, 255}, Sound::ClassicMusic},
    Theme{"spook", 1, "background_spook.png", "trees-left_spook.png", "trees-right_spook.png",
          {"grass-f1_spook.png", "grass-f2_spook.png", "grass-f3_spook.png"},
          {"gem_spook.png", "gem_spook.png", "gem_spook.png", "gem_spook.png"}, "star_spook.png",
          engine::Color{0x0D, 0x0A, 0x1E, 255}, engine::Color{255, 255, 255, 255}, Sound::SpookMusic},
};
inline constexpr bool themeArtInRange() {
    for (const Theme& theme : kThemes)
        if (theme.art >= kThemeArtColumns) return false;
    return true;
}
static_assert(themeArtInRange(), "a theme names an art column the art tables do not have");
// A theme the game does not know (a hand-edited file) looks like the classic one, silently.
inline constexpr Theme kUnknownTheme{"",
                                     kThemes[0].art,
                                     kThemes[0].background,
                                     kThemes[0].treesLeft,
                                     kThemes[0].treesRight,
                                     kThemes[0].grass,
                                     kThemes[0].gemFrames,
                                     kThemes[0].star,
                                     kThemes[0].backdrop,
                                     kThemes[0].bestLabel,
                                     std::nullopt};
const Theme& themeFor(std::string_view name);

// A character: its two running frames and drawn size in each art column, and its body.
struct CharacterArt {
    std::array<std::string_view, 2> frames;  // facing left, facing right
    double size;                             // units, square
};
struct Character {
    std::string_view name;
    std::string_view label;  // how the score card names it
    std::array<CharacterArt, kThemeArtColumns> art;
    std::array<engine::Point, 4> body;  // corners of the body's rectangle, centred
};
inline constexpr std::array kCharacters{
    Character{"d", "D", {{{{"dash-left.png", "dash-right.png"}, 46}, {{"dash-left_spook.png", "dash-right_spook.png"}, 46}}},
              {{{-9, -18}, {9, -18}, {9, 18}, {-9, 18}}}},
    Character{"ms. d", "Ms. D",
              {{{{"girldash-left.png", "girldash-right.png"}, 46},
                {{"girldash-left_spook.png", "girldash-right_spook.png"}, 52}}},
              {{{-9, -18}, {9, -18}, {9, 18}, {-9, 18}}}},
    Character{"purple moe", "Purple Moe",
              {{{{"purplemoe-left.png", "purplemoe-right.png"}, 52},
                {{"purplemoe-left_spook.png", "purplemoe-right_spook.png"}, 52}}},
              {{{-8, -17}, {8, -17}, {8, 17}, {-8, 17}}}},
    Character{"green horn", "Green Horn",
              {{{{"greenhorn-left.png", "greenhorn-right.png"}, 52},
                {{"greenhorn-left_spook.png", "greenhorn-right_spook.png"}, 52}}},
              {{{-8, -19}, {8, -19}, {8, 19}, {-8, 19}}}},
};
// A character the game does not know (a hand-edited file) looks and collides like "d".
const Character& characterFor(std::string_view name);

}  // namespace gemwood::game
