#pragma once

#include <array>
#include <string_view>

namespace gemwood::storage {

// Names of the value files the game keeps; the record names are kept as they have always been
// so that players' existing records stay readable.

// Settings and the player's choices.
inline constexpr std::string_view kRatingFile = "rating.data";
inline constexpr std::string_view kDifficultyFile = "difficulty.data";
inline constexpr std::string_view kTiltFile = "tilt.data";
inline constexpr std::string_view kMusicFile = "music.data";
inline constexpr std::string_view kSoundFile = "sound.data";
inline constexpr std::string_view kThemeFile = "theme.data";
inline constexpr std::string_view kCharacterFile = "char.data";

// The four records kept per difficulty group.
struct RecordFiles {
    std::string_view bestScore;
    std::string_view lifeGems;
    std::string_view highCombo;
    std::string_view unlockedItems;
};

// Records of the easy difficulty.
inline constexpr RecordFiles kEasyRecords{
    "TpjixLATIZ.data", "sOfvDxAlkH.data", "wnpzK3g55u.data", "neiEFXdaiLIa.data"};

// Records shared by the medium and hard difficulties.
inline constexpr RecordFiles kSharedRecords{
    "TiMQGcpCZv.data", "SadzCtDWmK.data", "UVIMSPUuCb.data", "nxMzUBnOeN.data"};

// Every value file the game uses, for tools and checks that go over all of them.
inline constexpr std::array<std::string_view, 15> kAllValueFiles{
    kRatingFile, kDifficultyFile, kTiltFile, kMusicFile, kSoundFile, kThemeFile, kCharacterFile,
    kEasyRecords.bestScore, kEasyRecords.lifeGems, kEasyRecords.highCombo,
    kEasyRecords.unlockedItems,
    kSharedRecords.bestScore, kSharedRecords.lifeGems, kSharedRecords.highCombo,
    kSharedRecords.unlockedItems};

}  // namespace gemwood::storage
