/*
 * Asks fontconfig for the best match to a pattern, then checks family, weight and file before
 * handing out the path. Each step depends on the one before, and a failed one throws with a
 * message naming what was asked for or offered.
 */
#include "font.hpp"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace gemwood::contactsheet {
namespace {

struct ConfigDeleter {
    void operator()(FcConfig* config) const noexcept { FcConfigDestroy(config); }
};
struct PatternDeleter {
    void operator()(FcPattern* pattern) const noexcept { FcPatternDestroy(pattern); }
};
using ConfigPtr = std::unique_ptr<FcConfig, ConfigDeleter>;
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// Reads the first value of a property, or gives an empty string if there is none. The text belongs
// to the pattern, so it is copied to outlive it.
std::string stringProperty(FcPattern* pattern, const char* property) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, property, 0, &value) != FcResultMatch || value == nullptr) {
        return {};
    }
    return reinterpret_cast<const char*>(value);
}

}  // namespace

std::filesystem::path findBoldFontFile(std::string_view pattern, std::string_view expectedFamily) {
    const ConfigPtr config{FcInitLoadConfigAndFonts()};
    if (!config) {
        throw std::runtime_error("cannot load the fontconfig configuration");
    }
    // FcNameParse() needs a terminated string, which a string_view does not promise.
    const std::string patternText{pattern};
    const PatternPtr wanted{FcNameParse(reinterpret_cast<const FcChar8*>(patternText.c_str()))};
    if (!wanted) {
        throw std::runtime_error("bad font pattern \"" + patternText + "\"");
    }
    // Both substitutions must come before FcFontMatch(), which expects a pattern already completed
    // by the configuration's rules and the defaults.
    FcConfigSubstitute(config.get(), wanted.get(), FcMatchPattern);
    FcDefaultSubstitute(wanted.get());
    FcResult result = FcResultNoMatch;
    const PatternPtr match{FcFontMatch(config.get(), wanted.get(), &result)};
    if (!match || result != FcResultMatch) {
        throw std::runtime_error("no font matches \"" + patternText + "\"");
    }
    const std::string family = stringProperty(match.get(), FC_FAMILY);
    // Fontconfig returns its closest font rather than failing, so a match alone does not prove the
    // family is installed.
    if (family != expectedFamily) {
        throw std::runtime_error("fontconfig offers \"" + family + "\" for \"" + patternText +
                                 "\"; install " + std::string{expectedFamily} +
                                 " (Debian: fonts-liberation2)");
    }
    // Heavier faces than bold pass too; a missing weight is refused.
    int weight = 0;
    if (FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &weight) != FcResultMatch ||
        weight < FC_WEIGHT_BOLD) {
        throw std::runtime_error("fontconfig offers no bold face of " + family);
    }
    const std::string file = stringProperty(match.get(), FC_FILE);
    if (file.empty()) {
        throw std::runtime_error("fontconfig names no file for " + family);
    }
    return file;
}

}  // namespace gemwood::contactsheet
