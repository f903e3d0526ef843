#pragma once
// Finds the label font through fontconfig, the same way on every machine.

#include <filesystem>
#include <string_view>

namespace gemwood::contactsheet {

// The font file fontconfig picks for a pattern such as "Liberation Sans:bold". Throws
// std::runtime_error when nothing matches or the match is another family (a silent fallback
// would change every label) or not bold.
[[nodiscard]] std::filesystem::path findBoldFontFile(std::string_view pattern,
                                                     std::string_view expectedFamily);

}  // namespace gemwood::contactsheet
