#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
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

// Lifetime stats of both record groups, written with the records at each game over and
// created only then.
inline constexpr std::string_view kStatsFile = "stats.data";

// The comfort settings of the second options panel, each created only when first changed;
// a missing one keeps the game as it always played.
inline constexpr std::string_view kCalibrationFile = "calibration.data";    // neutral tilt, in g
inline constexpr std::string_view kDeadZoneFile = "deadzone.data";          // "off", "small", "large"
inline constexpr std::string_view kMusicVolumeFile = "musicvolume.data";    // "0%" to "100%"
inline constexpr std::string_view kEffectsVolumeFile = "effectsvolume.data";  // "0%" to "100%"
inline constexpr std::string_view kReduceFlashesFile = "reduceflashes.data";  // "yes", "no"
inline constexpr std::string_view kCountdownFile = "countdown.data";        // "yes", "no"

// The scores service's own files, each made only when first needed. They are the player's
// alone and never go into a recording: the key is the player, the queue the runs it waits to
// send.
inline constexpr std::string_view kPlayerKeyFile = "player.data";      // 64 hex digits
inline constexpr std::string_view kPlayerNameFile = "playername.data"; // as the service has it
inline constexpr std::string_view kNameAskedFile = "nameasked.data";   // "yes" once asked
inline constexpr std::string_view kRunQueueFile = "runqueue.data";     // the runs not yet sent
// The queue holds whole run records, far more than a short value.
inline constexpr std::size_t kMaxRunQueueBytes = 4 * 1024 * 1024;

// The scores service's files, which are written like any value.
inline constexpr std::array<std::string_view, 4> kScoresValueFiles{kPlayerKeyFile, kPlayerNameFile, kNameAskedFile,
                                                                   kRunQueueFile};

// Every value file the game uses, for tools and checks that go over all of them (the scores
// service's files apart).
inline constexpr std::array<std::string_view, 22> kAllValueFiles{
    kRatingFile, kDifficultyFile, kTiltFile, kMusicFile, kSoundFile, kThemeFile, kCharacterFile,
    kEasyRecords.bestScore, kEasyRecords.lifeGems, kEasyRecords.highCombo,
    kEasyRecords.unlockedItems,
    kSharedRecords.bestScore, kSharedRecords.lifeGems, kSharedRecords.highCombo,
    kSharedRecords.unlockedItems,
    kStatsFile, kCalibrationFile, kDeadZoneFile, kMusicVolumeFile, kEffectsVolumeFile, kReduceFlashesFile,
    kCountdownFile};

// True for a file the game itself keeps in the data folder: the catalogue's and the scores
// service's. Nothing else there is the game's to touch.
[[nodiscard]] constexpr bool isOwnValueFile(std::string_view name) {
    return std::find(kAllValueFiles.begin(), kAllValueFiles.end(), name) != kAllValueFiles.end() ||
           std::find(kScoresValueFiles.begin(), kScoresValueFiles.end(), name) != kScoresValueFiles.end();
}

}  // namespace gemwood::storage
