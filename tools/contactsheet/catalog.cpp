/*
 * Classifies art by file name alone; no image is opened. baseName() reduces a name to the art it
 * stands for, categoryOf() looks that up in a constant rule table, and belongsOn() combines the
 * night tag with a second table of shared pieces. Both tables hold names in the form baseName()
 * returns, so an entry that kept its extension or scale suffix would not match. The functions
 * share no changing state and can be called in any order.
 */
#include "catalog.hpp"

#include <algorithm>
#include <array>

namespace gemwood::contactsheet {
namespace {

// Exact wants the whole base name to equal the pattern, Prefix only its start. As an Exact rule
// "gem" leaves "gemscorebg" to its own rule further down; as a Prefix rule it would claim that
// name too.
enum class Match { Exact, Prefix };

// One row of the lookup. Rows are tried in table order and the first hit wins, so a broad prefix
// placed above a narrower rule hides it.
struct CategoryRule {
    std::string_view pattern;  // compared with the base name
    Match match;
    Category category;
};

// Base names and families of the art, grouped as the game's screens use them.
constexpr std::array kCategoryRules{
    CategoryRule{"background", Match::Prefix, Category::World},
    CategoryRule{"trees-", Match::Prefix, Category::World},
    CategoryRule{"grass-", Match::Prefix, Category::World},
    CategoryRule{"checkpoint", Match::Exact, Category::World},
    CategoryRule{"bomb", Match::Exact, Category::World},
    CategoryRule{"bigenemy", Match::Exact, Category::World},
    CategoryRule{"pond", Match::Exact, Category::World},
    CategoryRule{"bunny", Match::Prefix, Category::World},
    CategoryRule{"poof-", Match::Prefix, Category::World},

    CategoryRule{"dash-", Match::Prefix, Category::Player},
    CategoryRule{"girldash-", Match::Prefix, Category::Player},
    CategoryRule{"purplemoe-", Match::Prefix, Category::Player},
    CategoryRule{"greenhorn-", Match::Prefix, Category::Player},
    CategoryRule{"electrobubble", Match::Exact, Category::Player},

    CategoryRule{"bluegem", Match::Exact, Category::Collectibles},
    CategoryRule{"greengem", Match::Exact, Category::Collectibles},
    CategoryRule{"orangegem", Match::Exact, Category::Collectibles},
    CategoryRule{"pinkgem", Match::Exact, Category::Collectibles},
    CategoryRule{"gem", Match::Exact, Category::Collectibles},
    CategoryRule{"star", Match::Exact, Category::Collectibles},
    CategoryRule{"fire-pickup", Match::Exact, Category::Collectibles},
    CategoryRule{"invisible-pickup", Match::Exact, Category::Collectibles},
    CategoryRule{"electro-pickup", Match::Exact, Category::Collectibles},
    CategoryRule{"heart-pickup", Match::Exact, Category::Collectibles},
    CategoryRule{"locked-pickup", Match::Exact, Category::Collectibles},

    CategoryRule{"0", Match::Exact, Category::Hud},
    CategoryRule{"1", Match::Exact, Category::Hud},
    CategoryRule{"2", Match::Exact, Category::Hud},
    CategoryRule{"3", Match::Exact, Category::Hud},
    CategoryRule{"4", Match::Exact, Category::Hud},
    CategoryRule{"5", Match::Exact, Category::Hud},
    CategoryRule{"6", Match::Exact, Category::Hud},
    CategoryRule{"7", Match::Exact, Category::Hud},
    CategoryRule{"8", Match::Exact, Category::Hud},
    CategoryRule{"9", Match::Exact, Category::Hud},
    CategoryRule{"space", Match::Exact, Category::Hud},
    CategoryRule{"scorebg", Match::Exact, Category::Hud},
    CategoryRule{"comboicon", Match::Exact, Category::Hud},
    CategoryRule{"notification-banner", Match::Exact, Category::Hud},
    CategoryRule{"round-border", Match::Exact, Category::Hud},
    CategoryRule{"heartbg", Match::Exact, Category::Hud},
    CategoryRule{"heart", Match::Exact, Category::Hud},

    CategoryRule{"quickstartbanner", Match::Exact, Category::MenuAndResults},
    CategoryRule{"playnow-btn", Match::Prefix, Category::MenuAndResults},
    CategoryRule{"openfeint", Match::Prefix, Category::MenuAndResults},
    CategoryRule{"helpbtn", Match::Prefix, Category::MenuAndResults},
    CategoryRule{"themes-btn", Match::Prefix, Category::MenuAndResults},
    CategoryRule{"tryagain", Match::Prefix, Category::MenuAndResults},
    CategoryRule{"facebook", Match::Prefix, Category::MenuAndResults},
    CategoryRule{"menubtn", Match::Prefix, Category::MenuAndResults},
    CategoryRule{"creditsbtn", Match::Prefix, Category::MenuAndResults},
    CategoryRule{"gameovershade", Match::Exact, Category::MenuAndResults},
    CategoryRule{"gemscorebg", Match::Exact, Category::MenuAndResults},
    CategoryRule{"highscorebanner", Match::Exact, Category::MenuAndResults},
    CategoryRule{"highscoremarker", Match::Exact, Category::MenuAndResults},
    CategoryRule{"unlocked-", Match::Prefix, Category::MenuAndResults},

    CategoryRule{"pauseoverlay", Match::Exact, Category::Pause},

    CategoryRule{"helpScreen", Match::Exact, Category::Screens},
    CategoryRule{"creditsbg", Match::Exact, Category::Screens},
    CategoryRule{"optionsBackground", Match::Exact, Category::Screens},
    CategoryRule{"classic-theme", Match::Exact, Category::Screens},
    CategoryRule{"spook-theme", Match::Exact, Category::Screens},
    CategoryRule{"charselect-", Match::Prefix, Category::Screens},
    CategoryRule{"tilt-option-", Match::Prefix, Category::Screens},
    CategoryRule{"difficulty-", Match::Prefix, Category::Screens},
    CategoryRule{"red-mute", Match::Exact, Category::Screens},
};

// Theme-independent art that the night world draws too, so the night sheet shows it against
// the dark palette it has to read on.
constexpr std::array<std::string_view, 28> kSharedWithNight{
    "bomb", "checkpoint", "poof-f1", "poof-f2", "poof-f3", "poof-f4", "poof-f5",
    "electrobubble", "fire-pickup", "invisible-pickup", "electro-pickup", "heart-pickup",
    "locked-pickup", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "heart", "heartbg",
    "scorebg", "comboicon", "notification-banner"};

// Used both by baseName(), which strips it, and by isSpookArt(), which looks for it, so the two
// agree on what marks night art.
constexpr std::string_view kSpookTag = "_spook";

// Searches from the start again after each cut, so a match formed by the joined halves goes too:
// "_sp_spookook" becomes "_spook", then "". `part` must not be empty: an empty match is found at 0
// every time and the loop would not end.
void eraseAll(std::string& text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part)) {
        text.erase(at, part.size());
    }
}

}  // namespace

// The switch has no default label, so a compiler that checks enum switches can point out a
// category added without a title.
std::string_view categoryTitle(Category category) {
    switch (category) {
    case Category::World: return "World";
    case Category::Player: return "Player";
    case Category::Collectibles: return "Collectibles";
    case Category::Hud: return "HUD";
    case Category::MenuAndResults: return "Menu and results";
    case Category::Pause: return "Pause";
    case Category::Screens: return "Screens";
    case Category::Icons: return "Icons";
    case Category::Other: return "Other";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "Other";
}

std::string baseName(std::string_view fileName) {
    std::string name{fileName};
    if (name.ends_with(".png")) {
        // ends_with() has just proved that four characters exist, so the subtraction cannot wrap.
        name.resize(name.size() - 4);
    }
    eraseAll(name, "@2x");
    eraseAll(name, kSpookTag);
    return name;
}

Category categoryOf(std::string_view fileName) {
    const std::string base = baseName(fileName);
    const auto rule = std::ranges::find_if(kCategoryRules, [&base](const CategoryRule& r) {
        return r.match == Match::Exact ? base == r.pattern : base.starts_with(r.pattern);
    });
    return rule == kCategoryRules.end() ? Category::Other : rule->category;
}

// Needs the raw file name: baseName() removes the tag, and its result would test false.
bool isSpookArt(std::string_view fileName) {
    return fileName.find(kSpookTag) != std::string_view::npos;
}

bool belongsOn(Sheet sheet, std::string_view fileName) {
    if (sheet == Sheet::Classic) {
        return !isSpookArt(fileName);
    }
    // The shared list is compared by whole name, so a "poof-f6" would be World art by its prefix
    // yet stay off the night sheet until listed here.
    return isSpookArt(fileName) || std::ranges::find(kSharedWithNight, baseName(fileName)) !=
                                       kSharedWithNight.end();
}

}  // namespace gemwood::contactsheet
