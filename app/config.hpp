#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "engine/platform.hpp"

namespace gemwood::app {

// A value per platform, keyed by the platform name the device reports ("Android",
// "iPhone OS", "Linux", ...). A platform the table does not list has no value.
using PlatformTable = std::map<std::string, std::string, std::less<>>;

// Defaults of the application's settings, all in one place. The advertising identifiers
// are the game's own; the signature of network A is a secret and has no default. A browser
// has no store: there the rating prompt's page is the one the site is built with
// (GEMWOOD_WEB_STORE_RATING_URL), by default none, and then the prompt never asks.
inline constexpr const char* kDefaultStoreRatingUrl =
    engine::kInBrowser ? GEMWOOD_WEB_STORE_RATING_URL : "https://gemwood.example.org/rate";
inline constexpr const char* kDefaultInterstitialAppId = "5f3c2a9e8b7d41c6a0e9d2b4";
inline constexpr const char* kDefaultInterstitialAppBundle = "org.example.gemwood";
inline constexpr const char* kDefaultFullscreenAndroidAppId = "8c1e4f7a2b9d3e6c5a0f1b2d";
inline constexpr const char* kDefaultFullscreenIphoneAppId = "3a7d9c2e5f1b8a4c6e0d2f9b";
inline constexpr const char* kDefaultMainAndroidPlacementId = "b4e2d8f1a6c3e9b7d5a2c0f4";
inline constexpr const char* kDefaultGameAndroidPlacementId = "e7a1c5f9b3d2e8a6c4f0b1d9";
// How long network B's advertisement loads before it can appear.
inline constexpr std::int64_t kDefaultFullscreenLoadMs = 1500;
// How long network A takes to answer a request for an interstitial.
inline constexpr std::int64_t kDefaultInterstitialLoadMs = 800;
// Network A finds an interstitial for one request in this many (the third, sixth, ...).
inline constexpr int kDefaultInterstitialEvery = 3;
// The version network A is told: fixed, not a setting.
inline constexpr const char* kInterstitialAppVersion = "1.0";
// The environment variable that may hold network A's signature (it wins over the file).
inline constexpr const char* kSignatureEnvVar = "GEMWOOD_AD_SIGNATURE";

// The application's settings that are not the player's preferences: read from
// "settings.conf" in the player's configuration directory (lines "key = value", '#'
// comments), with the defaults above where a key is missing. Tables are written
// "Android: ID, iPhone OS: ID"; an empty value empties the table.
struct AppConfig {
    // The page the rating prompt opens: an address opensInBrowser takes, or empty for none,
    // and then the prompt never asks.
    std::string storeRatingUrl = kDefaultStoreRatingUrl;

    // The scores service ("https://scores.example.org"); empty, the default: none, and no
    // network call at all.
    std::string scoresUrl;

    // "ads = off" switches both advertising networks off.
    bool adsOn = true;
    std::string interstitialAppId = kDefaultInterstitialAppId;
    // A secret: goes to network A only and is never printed, traced or dumped.
    std::string interstitialAppSignature;
    std::string interstitialAppBundle = kDefaultInterstitialAppBundle;
    PlatformTable fullscreenAppIds{{"Android", kDefaultFullscreenAndroidAppId},
                                   {"iPhone OS", kDefaultFullscreenIphoneAppId}};
    PlatformTable mainPlacementIds{{"Android", kDefaultMainAndroidPlacementId}};
    PlatformTable gamePlacementIds{{"Android", kDefaultGameAndroidPlacementId}};
    std::int64_t fullscreenLoadMs = kDefaultFullscreenLoadMs;
    std::int64_t interstitialLoadMs = kDefaultInterstitialLoadMs;
    int interstitialEvery = kDefaultInterstitialEvery;

    // From the command line's --verbose, never from the file: the advertising's console lines.
    bool verbose = false;
};

// $XDG_CONFIG_HOME/gemwood (else ~/.config/gemwood); empty when neither is an absolute path.
std::filesystem::path defaultConfigDir();

// Reads `dir`/settings.conf, then the signature from the environment if it is set there; a
// missing file gives the defaults, as does one that is no regular file or is over 64 KiB (with
// a console line); an unknown key or a bad value gives one line (the key, never the value).
AppConfig loadAppConfig(const std::filesystem::path& dir);

// A scores service's address: empty, or "http://" or "https://" and a host, without a query or
// a fragment; a trailing '/' is dropped. False (and `url` untouched) for anything else.
bool parseScoresUrl(std::string_view text, std::string& url);

// The rating prompt's store page: empty (none), or an address the system's browser may be
// handed (engine::opensInBrowser). False (and `url` untouched) for anything else.
bool parseStoreRatingUrl(std::string_view text, std::string& url);

// Parses a table value ("Android: ID, iPhone OS: ID"); false when an entry has no ':'.
bool parsePlatformTable(std::string_view text, PlatformTable& table);

}  // namespace gemwood::app
