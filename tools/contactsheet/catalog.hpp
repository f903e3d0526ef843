#pragma once
// Sorts rendered image files into the sheets and sections of the contact sheet.

#include <string>
#include <string_view>

namespace gemwood::contactsheet {

// Sections of a sheet, in the order they are drawn.
enum class Category { World, Player, Collectibles, Hud, MenuAndResults, Pause, Screens, Icons, Other };

// The two sheets: the day theme (plus theme-independent art) and the night theme.
enum class Sheet { Classic, Spook };

// The section heading drawn above a category, e.g. "Menu and results".
[[nodiscard]] std::string_view categoryTitle(Category category);

// The art's name with ".png", "@2x" and "_spook" removed ("bunny1-2_spook@2x.png" -> "bunny1-2"),
// so a night image sorts and classifies beside its day twin.
[[nodiscard]] std::string baseName(std::string_view fileName);

// The category of an image file in the asset folder (not the icons folder); unknown names
// land in Other so new art still shows up on the sheet.
[[nodiscard]] Category categoryOf(std::string_view fileName);

// True for night-theme art: the file name carries "_spook".
[[nodiscard]] bool isSpookArt(std::string_view fileName);

// Whether an image file of the asset folder is drawn on the given sheet: the classic sheet has
// everything that is not night art, the spook sheet the night art plus the theme-independent
// world pieces that also appear at night.
[[nodiscard]] bool belongsOn(Sheet sheet, std::string_view fileName);

}  // namespace gemwood::contactsheet
