#include "game/settings.hpp"

#include <algorithm>
#include <cstdio>

#include "storage/catalog.hpp"
#include "storage/records.hpp"

namespace gemwood::game {

const DifficultyRow& difficultyFor(std::string_view stored) {
    const auto it = std::find_if(kDifficultyTable.begin(), kDifficultyTable.end(),
                                 [&](const DifficultyRow& row) { return row.stored == stored; });
    return it == kDifficultyTable.end() ? kUnknownDifficulty : *it;
}

void loadSettings(Settings& settings, storage::ValueFiles& values) {
    namespace files = storage;
    const DifficultyRow& row = difficultyFor(values.read(files::kDifficultyFile));
    settings.difficulty = row.difficulty;
    settings.defaultMoveSpeed = row.moveSpeed;
    settings.gameMoveSpeed = row.moveSpeed;
    std::printf("difficulty: %s\n", settings.difficulty.c_str());
    std::fflush(stdout);

    const auto& records = files::recordFilesFor(settings.difficulty);
    settings.bestScore = storage::parseRecord(values.read(records.bestScore));
    settings.lifeGems = storage::parseRecord(values.read(records.lifeGems));
    settings.highCombo = storage::parseRecord(values.read(records.highCombo));
    settings.unlockedItems = storage::parseRecord(values.read(records.unlockedItems));
    settings.oldUnlocked = settings.unlockedItems;

    const std::string tilt = values.read(files::kTiltFile);
    const std::string music = values.read(files::kMusicFile);
    const std::string sound = values.read(files::kSoundFile);
    const std::string theme = values.read(files::kThemeFile);
    const std::string character = values.read(files::kCharacterFile);

    // "0" means never set: take the default and write it back, in this order.
    settings.tiltSpeed = tilt == "0" ? "3" : tilt;
    if (tilt == "0") values.write(files::kTiltFile, "3");
    if (music == "yes") settings.musicOn = true;
    else if (music == "no" || music == "0") settings.musicOn = false;
    if (music == "0") values.write(files::kMusicFile, "no");
    if (sound == "no") settings.soundsOn = false;
    else if (sound == "yes" || sound == "0") settings.soundsOn = true;
    if (sound == "0") values.write(files::kSoundFile, "yes");
    settings.gameTheme = theme == "0" ? "classic" : theme;
    if (theme == "0") values.write(files::kThemeFile, "classic");
    settings.gameChar = character == "0" ? "d" : character;
    if (character == "0") values.write(files::kCharacterFile, "d");
}

}  // namespace gemwood::game
