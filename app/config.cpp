#include "app/config.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace gemwood::app {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::filesystem::path defaultConfigDir() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "gemwood";
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config" / "gemwood";
    return {};
}

AppConfig loadAppConfig(const std::filesystem::path& dir) {
    AppConfig config;
    if (dir.empty()) return config;
    std::ifstream in(dir / "settings.conf");
    std::string line;
    while (std::getline(in, line)) {
        std::string_view l = trim(line);
        if (l.empty() || l.front() == '#') continue;
        const auto eq = l.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim(l.substr(0, eq));
        const std::string_view value = trim(l.substr(eq + 1));
        if (key == "store_rating_url") config.storeRatingUrl = value;
        else std::printf("settings.conf: unknown setting '%.*s'\n", static_cast<int>(key.size()), key.data());
    }
    return config;
}

}  // namespace gemwood::app
