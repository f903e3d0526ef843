#pragma once
#include <string>

namespace engine {

class Assets;

// The game's sans is Liberation Sans: it has Helvetica's metrics, which the labels are set in.
inline constexpr const char* kSansFamily = "Liberation Sans";

struct FontFile {
    std::string path;    // empty when none was found
    std::string family;  // the family the file holds, which may be a stand-in
};

// The file of the game's sans in a weight and slant: the desktop asks the system's fonts,
// a browser build uses the copy that ships with its assets.
FontFile findSansFont(const Assets& assets, bool bold, bool italic);

}  // namespace engine
