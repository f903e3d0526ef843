#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "storage/value_files.hpp"

namespace gemwood::storage {

// A backup of the records: one small JSON document holding the text of every value file of
// the catalogue (kAllValueFiles), under a format tag and a version. The scores service's files
// stay out: the player's key moves with the recovery code, and the queued runs are signed by
// that key and may already be sent.
inline constexpr std::string_view kBackupFormat = "gemwood-records";
inline constexpr int kBackupVersion = 1;
// A backup is a few hundred bytes; anything near this is no backup of ours.
inline constexpr std::size_t kMaxBackupBytes = 1024 * 1024;
// What the player reads when a file is refused.
inline constexpr std::string_view kNotABackup = "This file is not a Gemwood backup";

// The backup's text: every catalogue value as it reads now ("0" for one never stored).
[[nodiscard]] std::string makeBackup(ValueFiles& values);

// A backup read back: the values to store, by file name, or why the file was refused.
struct BackupContents {
    std::map<std::string, std::string, std::less<>> values;  // every catalogue name, "0" where the file had none
    std::string refusal;  // empty when the file is a good backup; else a console line's reason
};

// Checks a whole file before anything is written: its size, the JSON, the format tag and
// version, that every name is the catalogue's and every value one its file takes.
[[nodiscard]] BackupContents readBackup(std::string_view bytes);

// True when `text` is a value the catalogue's file `name` may hold ("0" always: never set).
[[nodiscard]] bool acceptsValue(std::string_view name, std::string_view text);

// Stores a good backup's values through the value files' own writes, skipping those that
// already hold their text. Returns the first failure, or WriteFailure::None.
WriteFailure restoreBackup(ValueFiles& values, const BackupContents& backup);

}  // namespace gemwood::storage
