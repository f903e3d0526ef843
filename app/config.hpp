#pragma once
#include <filesystem>
#include <string>

namespace gemwood::app {

// Where the store page of the rating prompt lives when nothing else is configured.
inline constexpr const char* kDefaultStoreRatingUrl = "https://gemwood.example.org/rate";

// The application's settings that are not the player's preferences: read from
// "settings.conf" in the player's configuration directory (lines "key = value", '#'
// comments), with the defaults above where a key is missing.
struct AppConfig {
    std::string storeRatingUrl = kDefaultStoreRatingUrl;
};

// $XDG_CONFIG_HOME/gemwood (else ~/.config/gemwood); empty when neither is known.
std::filesystem::path defaultConfigDir();

// Reads `dir`/settings.conf; a missing file gives the defaults, an unknown key one console line.
AppConfig loadAppConfig(const std::filesystem::path& dir);

}  // namespace gemwood::app
