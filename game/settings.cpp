/*
 * Reads the player's choices and records from the value files into Settings and resolves stored
 * texts to rows of the fixed tables. The difficulty is looked up first, because its row names the
 * record files to read next. The preferences follow, with defaults written back where needed, and
 * the theme and character rows are resolved from the texts that result.
 */
#include "game/settings.hpp"

#include <algorithm>
#include <cstdio>

#include "storage/catalog.hpp"
#include "storage/records.hpp"

namespace gemwood::game {

namespace {

// The row of `table` whose `field` is `text`, else `fallback`.
template <typename Row, std::size_t N>
const Row& rowFor(const std::array<Row, N>& table, std::string_view Row::*field, std::string_view text,
                  const Row& fallback) {
    // The first match wins. The result refers to a table row or to the fallback itself, so both
    // must outlive the pointers that Settings keeps to them.
    const auto it = std::find_if(table.begin(), table.end(), [&](const Row& row) { return row.*field == text; });
    return it == table.end() ? fallback : *it;
}

}  // namespace

const Difficulty& difficultyFor(std::string_view stored) {
    // Unknown text falls back to the second difficulty; an unknown theme gets kUnknownTheme, and
    // an unknown character the first row.
    return rowFor(kDifficulties, &Difficulty::stored, stored, kDifficulties[1]);
}

const Theme& themeFor(std::string_view name) { return rowFor(kThemes, &Theme::name, name, kUnknownTheme); }

const Character& characterFor(std::string_view name) {
    return rowFor(kCharacters, &Character::name, name, kCharacters.front());
}

void loadSettings(Settings& settings, storage::ValueFiles& values) {
    namespace files = storage;
    const Difficulty& difficulty = difficultyFor(values.read(files::kDifficultyFile));
    settings.difficulty = &difficulty;
    settings.defaultMoveSpeed = difficulty.moveSpeed;
    settings.gameMoveSpeed = difficulty.moveSpeed;
    // The name is a string_view, which need not end in a null character, so its length is passed
    // along.
    std::printf("difficulty: %.*s\n", static_cast<int>(difficulty.name.size()), difficulty.name.data());
    std::fflush(stdout);

    const storage::RecordFiles& records = *difficulty.records;
    settings.bestScore = storage::parseRecord(values.read(records.bestScore));
    settings.lifeGems = storage::parseRecord(values.read(records.lifeGems));
    settings.highCombo = storage::parseRecord(values.read(records.highCombo));
    settings.unlockedItems = storage::parseRecord(values.read(records.unlockedItems));
    // Both counts start equal, so a later difference shows what changed since loading.
    settings.oldUnlocked = settings.unlockedItems;

    const std::string tilt = values.read(files::kTiltFile);
    const std::string music = values.read(files::kMusicFile);
    const std::string sound = values.read(files::kSoundFile);
    const std::string theme = values.read(files::kThemeFile);
    const std::string character = values.read(files::kCharacterFile);

    // "0" means never set: take the default and write it back, in this order.
    settings.tiltSpeed = tilt == "0" ? "3" : tilt;
    if (tilt == "0") values.write(files::kTiltFile, "3");
    // Text other than "yes", "no" or "0" leaves the switch as it was, which in a fresh Settings
    // means music off and, below, sounds on.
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
    settings.theme = &themeFor(settings.gameTheme);
    settings.character = &characterFor(settings.gameChar);
    settings.comfort = storage::loadComfort(values);
}

}  // namespace gemwood::game
