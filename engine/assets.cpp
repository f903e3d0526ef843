#include "engine/assets.hpp"
#include "engine/platform.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef GEMWOOD_INSTALL_DATA_DIR
#define GEMWOOD_INSTALL_DATA_DIR "/usr/local/share/gemwood"
#endif

namespace engine {

Assets::Assets(std::vector<std::filesystem::path> dirs) : dirs_(std::move(dirs)) {}

Assets Assets::forExecutable(const std::filesystem::path& executable) {
    std::vector<std::filesystem::path> dirs;
    // A relative path would be taken from the working folder, which is anybody's.
    if (executable.is_absolute()) {
        std::error_code ec;
        std::filesystem::path exe = std::filesystem::canonical(executable, ec);
        if (ec) exe = executable;
        const std::filesystem::path dir = exe.parent_path();
        dirs = {dir / "assets", dir.parent_path() / "share" / "gemwood" / "assets"};
    }
    dirs.push_back(std::filesystem::path(GEMWOOD_INSTALL_DATA_DIR) / "assets");
    return Assets(std::move(dirs));
}

namespace {

// `name` with its ending `from` put as `to`; empty when it has no such ending before it.
std::string withEnding(std::string_view name, std::string_view from, std::string_view to) {
    if (name.size() <= from.size() || !name.ends_with(from)) return {};
    return std::string(name.substr(0, name.size() - from.size())).append(to);
}

}  // namespace

std::string Assets::storedName(std::string_view name) {
    // The encoding the platform's package carries the effects in (cmake/web.cmake packs the
    // browser's).
    constexpr std::string_view kStoredEffect = kInBrowser ? ".ogg" : ".wav";
    std::string stored = withEnding(name, ".caf", kStoredEffect);
    return stored.empty() ? std::string(name) : stored;
}

std::string Assets::doubleResolutionName(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::string(name) + "@2x";
    return std::string(name.substr(0, dot)) + "@2x" + std::string(name.substr(dot));
}

std::string Assets::quickImageName(std::string_view name) { return withEnding(name, ".png", ".qoi"); }

std::filesystem::path Assets::find(std::string_view name, bool quickImage) const {
    const std::string stored = storedName(name);
    // Asset names are plain file names; anything that could walk out of the folder is refused.
    if (stored.empty() || stored.find('/') != std::string::npos || stored.find("..") != std::string::npos)
        throw AssetError("bad asset name: " + stored);
    const std::string quick = quickImage ? quickImageName(stored) : std::string();
    for (const auto& dir : dirs_) {
        std::error_code ec;
        if (!quick.empty())
            if (const auto path = dir / quick; std::filesystem::is_regular_file(path, ec)) return path;
        const auto path = dir / stored;
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    throw AssetError("missing asset: " + stored);
}

std::filesystem::path Assets::resolve(std::string_view name) const { return find(name, false); }

std::filesystem::path Assets::resolveImage(std::string_view name, bool doubleResolution) const {
    // A browser's package carries the "@2x" art only (a phone shows two or more pixels a
    // unit), which a smaller window then shows scaled down.
    return find(doubleResolution || kInBrowser ? doubleResolutionName(name) : std::string(name), true);
}

std::string Assets::read(std::string_view name) const {
    std::ifstream in(resolve(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) throw AssetError("cannot read " + std::string(name));
    return text.str();
}

std::optional<std::string> Assets::readIfThere(std::string_view name, std::string_view who) const {
    try {
        return read(name);
    } catch (const AssetError& e) {
        std::printf("%.*s: %s\n", static_cast<int>(who.size()), who.data(), e.what());
        return std::nullopt;
    }
}

}  // namespace engine
