/*
 * Builds the application's settings in layers: built-in defaults, then settings.conf, then an
 * environment variable for the signature. loadAppConfig reads the file's text in one piece, splits
 * it into key and value lines, and looks each key up in a table whose entry parses and stores the
 * value. The parsers share one contract: they return false for text they do not take and leave the
 * old value in place. A bad line or an unreadable file therefore costs a console message at most,
 * and loading goes on with what it has.
 */
#include "app/config.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <system_error>

#include "engine/device.hpp"
#include "engine/printable.hpp"
#include "storage/file_layer.hpp"

namespace gemwood::app {
namespace {

constexpr std::size_t kIdLength = 24;
// Far more than every key with a long value; a larger file is no settings file of ours.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

// Usable at compile time, which the assertions below depend on. Capital letters are refused along
// with a wrong length.
constexpr bool isLowerHex(std::string_view s, std::size_t length) {
    if (s.size() != length) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
// A mistyped default stops the build. Only the defaults are held to this form; identifiers from
// settings.conf are stored without this check.
static_assert(isLowerHex(kDefaultInterstitialAppId, kIdLength));
static_assert(isLowerHex(kDefaultFullscreenAndroidAppId, kIdLength));
static_assert(isLowerHex(kDefaultFullscreenIphoneAppId, kIdLength));
static_assert(isLowerHex(kDefaultMainAndroidPlacementId, kIdLength));
static_assert(isLowerHex(kDefaultGameAndroidPlacementId, kIdLength));

// The carriage return is dropped at the end only, which lets files with Windows line ends work.
// The result is a view into the caller's text and lives no longer than it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Reads a decimal number of at least `min`, writing `out` only on success.
template <typename Int>
bool parseNumber(std::string_view text, Int min, Int& out) {
    Int value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text: "1500ms" stops at the "m" and is refused, as are an
    // empty text and a value too large for the type.
    if (ec != std::errc{} || end != text.data() + text.size() || value < min) return false;
    out = value;
    return true;
}

// One key of settings.conf: how its value is stored; false for a value it does not take.
struct Key {
    std::string_view name;
    // A plain function pointer, so the entries below are lambdas without captures. On false the
    // configuration must be unchanged, because the loader then reports the value as ignored.
    bool (*apply)(AppConfig&, std::string_view);
};

// A new setting needs just an entry here. The three interstitial_app entries take any text, even
// an empty one.
constexpr std::array kKeys{
    Key{"store_rating_url", [](AppConfig& c, std::string_view v) { return parseStoreRatingUrl(v, c.storeRatingUrl); }},
    Key{"scores_url", [](AppConfig& c, std::string_view v) { return parseScoresUrl(v, c.scoresUrl); }},
    Key{"ads",
        [](AppConfig& c, std::string_view v) {
            // The comparison is exact, so "On" or "yes" is refused and the earlier choice stays.
            if (v != "on" && v != "off") return false;
            c.adsOn = v == "on";
            return true;
        }},
    Key{"interstitial_app_id", [](AppConfig& c, std::string_view v) { c.interstitialAppId = v; return true; }},
    Key{"interstitial_app_signature", [](AppConfig& c, std::string_view v) { c.interstitialAppSignature = v; return true; }},
    Key{"interstitial_app_bundle", [](AppConfig& c, std::string_view v) { c.interstitialAppBundle = v; return true; }},
    Key{"fullscreen_app_ids", [](AppConfig& c, std::string_view v) { return parsePlatformTable(v, c.fullscreenAppIds); }},
    Key{"main_placement_ids", [](AppConfig& c, std::string_view v) { return parsePlatformTable(v, c.mainPlacementIds); }},
    Key{"game_placement_ids", [](AppConfig& c, std::string_view v) { return parsePlatformTable(v, c.gamePlacementIds); }},
    Key{"fullscreen_load_ms", [](AppConfig& c, std::string_view v) { return parseNumber<std::int64_t>(v, 0, c.fullscreenLoadMs); }},
    Key{"interstitial_load_ms",
        [](AppConfig& c, std::string_view v) { return parseNumber<std::int64_t>(v, 0, c.interstitialLoadMs); }},
    Key{"interstitial_every", [](AppConfig& c, std::string_view v) { return parseNumber<int>(v, 1, c.interstitialEvery); }},
};

}  // namespace

// An empty text is valid and clears the address. Anything else must be a web address of at most
// 512 characters with no query, fragment, blank, quote, angle bracket or backslash.
bool parseScoresUrl(std::string_view text, std::string& url) {
    if (text.empty()) {
        url.clear();
        return true;
    }
    const bool web = text.starts_with("http://") || text.starts_with("https://");
    // The index just past the slashes: 7 for http, 8 for https. Without "//" the sum wraps round
    // to 1, but then `web` is false and the text is refused.
    const std::size_t host = text.find("//") + 2;
    if (!web || text.size() <= host || text.find_first_of("?# \t\"'<>\\") != std::string_view::npos ||
        text.size() > 512)
        return false;
    while (text.size() > host && text.back() == '/') text.remove_suffix(1);
    url = text;
    return true;
}

// An empty text is accepted and stored as such; any other has to be one that opensInBrowser agrees
// to.
bool parseStoreRatingUrl(std::string_view text, std::string& url) {
    if (!text.empty() && !engine::opensInBrowser(text)) return false;
    url = text;
    return true;
}

// Reads entries such as "Android:abc, iPhone:def". One malformed entry refuses the whole text, and
// because the result is gathered in a local table, the caller's table then stays as it was. An
// empty text gives an empty table.
bool parsePlatformTable(std::string_view text, PlatformTable& table) {
    PlatformTable parsed;
    text = trim(text);
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view entry = trim(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        // Skips the gap left by a doubled or trailing comma.
        if (entry.empty()) continue;
        // Splits at the last colon, so a platform name may contain one but an identifier may not:
        // "a:b:c" is platform "a:b" with identifier "c".
        const auto colon = entry.rfind(':');
        if (colon == std::string_view::npos) return false;
        const std::string_view platform = trim(entry.substr(0, colon)), id = trim(entry.substr(colon + 1));
        if (platform.empty() || id.empty()) return false;
        // When a platform is listed twice, the later entry wins.
        parsed.insert_or_assign(std::string(platform), std::string(id));
    }
    table = std::move(parsed);
    return true;
}

std::filesystem::path defaultConfigDir() {
    // An empty or relative value is ignored, as the base-directory rules say.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "gemwood";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home) / ".config" / "gemwood";
    // With no absolute path in either variable the result is empty, and loadAppConfig then reads
    // no file.
    return {};
}

// Reads settings.conf whole, without waiting on it: nothing at all when it is missing, is no
// regular file (a FIFO would block the start for ever) or is larger than a settings file is.
std::string readSettingsText(const std::filesystem::path& file) {
    // The player's own file, which never leaves the machine: a link to it (from a folder of
    // dotfiles) is followed here, where the file layer itself follows none.
    std::error_code linkError;
    const std::filesystem::path target = std::filesystem::canonical(file, linkError);
    if (linkError == std::errc::no_such_file_or_directory) return {};
    storage::PosixFileLayer files;
    storage::FileHandle handle{};
    // If the path could not be resolved for a reason other than a missing file, the original path
    // is tried, so that the open reports the error.
    const storage::Errno openError = files.openForRead((linkError ? file : target).string(), handle);
    // The file can still vanish between the resolving and the open; that counts as missing too,
    // without a message.
    if (openError == ENOENT) return {};
    if (openError != 0) {
        std::printf("settings.conf: ignored, it cannot be read (%s)\n",
                    openError == storage::kNotRegularFile ? "not a regular file" : std::strerror(openError));
        return {};
    }
    std::string text;
    // One byte past the bound tells a file too large from one exactly at it.
    const storage::Errno readError = files.readAll(handle, kMaxSettingsBytes + 1, text);
    // Closed before the read's result is examined, so neither return below leaves the handle open.
    static_cast<void>(files.close(handle));
    if (readError != 0) {
        std::printf("settings.conf: ignored, it cannot be read (%s)\n", std::strerror(readError));
        return {};
    }
    // A text of exactly 65536 bytes is accepted; one of 65537 is ignored whole, not cut.
    if (text.size() > kMaxSettingsBytes) {
        std::printf("settings.conf: ignored, it is larger than %zu bytes\n", kMaxSettingsBytes);
        return {};
    }
    return text;
}

// Lines apply in order, so a repeated key takes its last valid value. An empty `dir` skips the
// file but not the environment variable.
AppConfig loadAppConfig(const std::filesystem::path& dir) {
    AppConfig config;
    if (!dir.empty()) {
        std::istringstream in(readSettingsText(dir / "settings.conf"));
        std::string line;
        while (std::getline(in, line)) {
            std::string_view l = trim(line);
            // A # starts a comment only at the front of a line: in "ads = on # note" the value is
            // "on # note", which is refused.
            if (l.empty() || l.front() == '#') continue;
            // Splits at the first equals sign, so a value may contain more of them. A line without
            // one is passed over silently.
            const auto eq = l.find('=');
            if (eq == std::string_view::npos) continue;
            const std::string_view key = trim(l.substr(0, eq));
            const std::string_view value = trim(l.substr(eq + 1));
            const auto* known = std::find_if(kKeys.begin(), kKeys.end(), [&](const Key& k) { return k.name == key; });
            // Only the key is named: a value may be a secret.
            if (known == kKeys.end())
                std::printf("settings.conf: unknown setting '%s'\n", engine::printable(key).c_str());
            else if (!known->apply(config, value))
                std::printf("settings.conf: the value of '%.*s' is not valid and is ignored\n",
                            static_cast<int>(key.size()), key.data());
        }
    }
    // Set after the file is read, so it overrides the file's signature. An empty variable counts
    // as unset and leaves that signature in force.
    if (const char* signature = std::getenv(kSignatureEnvVar); signature && *signature)
        config.interstitialAppSignature = signature;
    return config;
}

}  // namespace gemwood::app
