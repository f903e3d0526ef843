#pragma once
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A game asset that cannot be found or decoded. Start-up stops with its name.
class AssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Finds the game's files: next to the binary in a build tree ("assets/"), or in the
// installed data directory; never in the folder the game happens to be started from. Sound effects are named "*.caf" in the game and stored as
// ".wav" on the desktop and as Ogg Vorbis ".ogg" in a browser's package (a seventh of the
// download), which the mixer decodes alike; pictures are named "*.png" and stored as ".qoi"
// on the desktop (a browser's package keeps the PNG files).
class Assets {
public:
    // Searches `dirs` in order.
    explicit Assets(std::vector<std::filesystem::path> dirs);
    // The usual places for a binary at `executable`, an absolute path.
    static Assets forExecutable(const std::filesystem::path& executable);
    // The game's own files, for the program that runs: on the desktop those of the binary the
    // system started (/proc/self/exe, whatever its command line or working folder say), in a
    // browser the page's package.
    static Assets forRunningProgram();

    // The file for a logical name; throws AssetError when no folder has it.
    std::filesystem::path resolve(std::string_view name) const;
    // The "@2x" file of an image when `doubleResolution` (always in a browser, whose package
    // has no other), else the plain one; of a ".png" name, the ".qoi" file beside it where
    // there is one (the same pixels, decoded faster).
    std::filesystem::path resolveImage(std::string_view name, bool doubleResolution) const;
    // The whole content of an asset; throws AssetError when it is missing or unreadable.
    std::string read(std::string_view name) const;
    // The same for an asset the game goes on without: nothing, and one console line after
    // `who`, when it cannot be read.
    std::optional<std::string> readIfThere(std::string_view name, std::string_view who) const;

    // "gem.caf" -> "gem.wav" ("gem.ogg" in a browser); other names unchanged.
    static std::string storedName(std::string_view name);
    // "bomb.png" -> "bomb@2x.png".
    static std::string doubleResolutionName(std::string_view name);
    // "bomb.png" -> "bomb.qoi"; empty for a name that is no PNG.
    static std::string quickImageName(std::string_view name);

    const std::vector<std::filesystem::path>& dirs() const { return dirs_; }

private:
    // The first folder's file for `name`, taking its QOI twin first when `quickImage`.
    std::filesystem::path find(std::string_view name, bool quickImage) const;

    std::vector<std::filesystem::path> dirs_;
};

}  // namespace engine
