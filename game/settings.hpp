#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/kinds.hpp"
#include "storage/comfort.hpp"
#include "storage/value_files.hpp"

namespace gemwood::game {

// The game scene's record of preferences, records and scroll speeds. The records are held
// as numbers and converted at the file boundary. The theme's and the character's texts are
// kept as read, for the state dump; play reads the rows they resolved to.
struct Settings {
    std::string gameTheme = "spook";
    std::string gameChar = "ms. d";
    const Theme* theme = &kThemes[1];
    const Character* character = &kCharacters[1];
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
    const Difficulty* difficulty = &kDifficulties[1];
    // Whether the records are the easy group's own, not those medium and hard share.
    bool easyRecords() const { return difficulty->records == &storage::kEasyRecords; }
    storage::Comfort comfort;  // the second options panel's settings
};

// Fills `settings` from the value files in their fixed order, writing the first-launch
// defaults back where a file read "0", resolves the difficulty, theme and character rows,
// and logs the difficulty to the console. The comfort settings come last and are only read:
// their files exist once the player changed them.
void loadSettings(Settings& settings, storage::ValueFiles& values);

}  // namespace gemwood::game
