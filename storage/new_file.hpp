#pragma once

#include <string>
#include <string_view>

#include "storage/file_layer.hpp"

namespace gemwood::storage {

// What saveAsNewFile did: the file it made, or the step that failed and why.
struct NewFile {
    std::string path;             // the file made; on failure, the name it was being saved under
    Errno error = 0;              // 0 when the file is in place
    std::string_view failedStep;  // "open", "write", "fsync", "close" or "rename"; empty on success
};

// Saves `bytes` in `directory` as a file of its own under the first of "STEM.EXT",
// "STEM-2.EXT", "STEM-3.EXT", ... that nothing holds, however many are taken (a symbolic link
// takes its name too, and is never followed). The bytes go to a temporary file first, every
// write checked and synced, which then takes its name without ever replacing a file. On any
// failure nothing is left behind. `extension` includes its dot.
[[nodiscard]] NewFile saveAsNewFile(FileLayer& files, const std::string& directory, std::string_view stem,
                                    std::string_view extension, std::string_view bytes);

}  // namespace gemwood::storage
