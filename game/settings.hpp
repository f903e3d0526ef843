#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/value_files.hpp"

namespace gemwood::game {

// The game scene's record of preferences, records and scroll speeds. The records are held
// as numbers and converted at the file boundary.
struct Settings {
    std::string gameTheme = "spook";
    std::string gameChar = "ms. d";
    std::string tiltSpeed = "3";
    double defaultMoveSpeed = 7.7;  // signed: y minus the speed each frame, so negative scrolls down
    double gameMoveSpeed = 7.7;
    bool soundsOn = true;
    bool musicOn = false;
    std::int64_t bestScore = 0;
    std::int64_t lifeGems = 0;
    std::int64_t highCombo = 0;
    std::int64_t unlockedItems = 0;
    std::int64_t oldUnlocked = 0;
    std::string difficulty = "easy";
};

// What "difficulty.data" holds, the difficulty it names and its signed scroll speed.
struct DifficultyRow {
    std::string_view stored;
    std::string_view difficulty;
    double moveSpeed;
};
inline constexpr std::array kDifficultyTable{
    DifficultyRow{"0", "medium", -7.7},
    DifficultyRow{"1", "easy", -7.3},
    DifficultyRow{"2", "hard", -8.1},
};
// An unknown text keeps the easy records and scrolls at easy's speed: the positive
// construction value would run the world upwards.
inline constexpr DifficultyRow kUnknownDifficulty{"", "easy", -7.3};

const DifficultyRow& difficultyFor(std::string_view stored);

// Fills `settings` from the value files in their fixed order, writing the first-launch
// defaults back where a file read "0", and logs the difficulty to the console.
void loadSettings(Settings& settings, storage::ValueFiles& values);

}  // namespace gemwood::game
