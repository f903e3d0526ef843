// gemwood-contactsheet ASSET_DIR OUT_DIR
// Draws every "@2x" image of the rendered assets onto one labelled review sheet per theme:
// contact-sheet-classic.png (day art, theme-independent art and the icons, on a light backdrop)
// and contact-sheet-spook.png (night art and the world pieces the night shares, on a dark one).
// Works on SDL surfaces only, so it runs on build machines without a display.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "catalog.hpp"
#include "font.hpp"
#include "layout.hpp"
#include "sdl_handles.hpp"

namespace fs = std::filesystem;
using namespace gemwood::contactsheet;

namespace {

constexpr int kLabelFontPx = 16;
constexpr int kHeadingFontPx = 26;
constexpr int kTitleFontPx = 34;
constexpr int kCheckerSquarePx = 16;
constexpr int kScreenWidthPx = 960;   // a 480 x 320 screen at @2x
constexpr int kScreenHeightPx = 640;

// Two screens side by side with the usual margins.
constexpr LayoutMetrics kMetrics{
    .minSheetWidthPx = 2 * kScreenWidthPx + 3 * 24,
    .marginPx = 24,
    .gapPx = 20,
    .labelGapPx = 4,
    .labelHeightPx = 0,  // filled in from the label font
    .titleHeightPx = 56,
    .headingHeightPx = 40,
    .sectionGapPx = 16,
    .screenWidthPx = kScreenWidthPx,
    .screenHeightPx = kScreenHeightPx,
};

// Holds no alpha: the drawing helpers make each colour opaque.
struct Rgb {
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
};

// Couples the filter for a sheet's images with its output name and palette. The constants below
// fill it by position, so reordering fields of the same type would swap colours or names without a
// compile error.
struct SheetStyle {
    Sheet sheet;
    const char* themeName;
    const char* fileName;
    Rgb backdrop;
    Rgb checkerLight;  // the checkerboard behind each image shows its bounds and transparency
    Rgb checkerDark;
    Rgb label;
    Rgb heading;
};

// Light sheet for the day art (its outline colour for text), dark one for the night art.
constexpr SheetStyle kClassicStyle{Sheet::Classic, "classic", "contact-sheet-classic.png",
                                   {0xF4, 0xF1, 0xEA}, {0xFF, 0xFF, 0xFF}, {0xDD, 0xDD, 0xDD},
                                   {0x2E, 0x21, 0x18}, {0x7A, 0x4E, 0x2D}};
constexpr SheetStyle kSpookStyle{Sheet::Spook, "spook", "contact-sheet-spook.png",
                                 {0x12, 0x10, 0x24}, {0x26, 0x22, 0x48}, {0x1C, 0x19, 0x38},
                                 {0xF2, 0xEB, 0xFF}, {0x8F, 0xB8, 0xDE}};

// The same font file opened at three sizes.
struct Fonts {
    FontPtr label;
    FontPtr heading;
    FontPtr title;
};

// An image chosen for a sheet. `label` is the full file name as printed under the image, while
// `base` serves only for sorting.
struct Entry {
    fs::path path;
    std::string label;
    Category category = Category::Other;
    std::string base;
};

bool sortsBefore(const Entry& a, const Entry& b) {
    return std::tie(a.category, a.base, a.label) < std::tie(b.category, b.base, b.label);
}

// The "@2x" images of the asset folder that go on this sheet, plus the icons on the classic one.
std::vector<Entry> collectEntries(const fs::path& assetDir, Sheet sheet) {
    std::vector<Entry> entries;
    for (const fs::directory_entry& file : fs::directory_iterator(assetDir)) {
        const std::string name = file.path().filename().string();
        if (file.is_regular_file() && name.ends_with("@2x.png") && belongsOn(sheet, name)) {
            entries.push_back(Entry{file.path(), name, categoryOf(name), baseName(name)});
        }
    }
    const fs::path iconDir = assetDir / "icons";
    // The icons folder is optional, and its images are taken at any scale.
    if (sheet == Sheet::Classic && fs::is_directory(iconDir)) {
        for (const fs::directory_entry& file : fs::directory_iterator(iconDir)) {
            const std::string name = file.path().filename().string();
            if (file.is_regular_file() && name.ends_with(".png")) {
                // Sorting by the base name keeps "Icon-60" beside "Icon-60@2x".
                entries.push_back(Entry{file.path(), name, Category::Icons, baseName(name)});
            }
        }
    }
    // Directory iteration has no fixed order; sorting makes the sheet the same from run to run.
    std::ranges::sort(entries, sortsBefore);
    return entries;
}

// Never returns null, so drawSheet() can read the size straight away.
SurfacePtr loadImage(const fs::path& path) {
    SurfacePtr image{IMG_Load(path.string().c_str())};
    if (!image) {
        throw SdlError("cannot read " + path.string());
    }
    return image;
}

// Blended rendering gives the glyphs smooth alpha edges, so the same call suits the light and the
// dark backdrop.
SurfacePtr renderText(TTF_Font& font, const std::string& text, Rgb colour) {
    SurfacePtr surface{TTF_RenderUTF8_Blended(&font, text.c_str(), SDL_Color{colour.r, colour.g, colour.b, 0xFF})};
    if (!surface) {
        throw SdlError("cannot render the text \"" + text + "\"");
    }
    return surface;
}

// Measures without drawing, because the layout needs label widths before a sheet exists. It must
// be given the font that later draws the text, or labels could outgrow their cells.
int textWidth(TTF_Font& font, const std::string& text) {
    int width = 0;
    int height = 0;
    if (TTF_SizeUTF8(&font, text.c_str(), &width, &height) != 0) {
        throw SdlError("cannot measure the text \"" + text + "\"");
    }
    return width;
}

void fill(SDL_Surface& target, SDL_Rect rect, Rgb colour) {
    if (SDL_FillRect(&target, &rect, SDL_MapRGB(target.format, colour.r, colour.g, colour.b)) != 0) {
        throw SdlError("cannot fill the sheet");
    }
}

// Copies at the source's own size. SDL writes the clipped rectangle back into `where`, which is
// why it is a local variable.
void blit(SDL_Surface& source, SDL_Surface& target, int x, int y) {
    SDL_Rect where{x, y, source.w, source.h};
    if (SDL_BlitSurface(&source, nullptr, &target, &where) != 0) {
        throw SdlError("cannot draw onto the sheet");
    }
}

// Paints the whole area light, then every other square dark. Row 0 starts at column 0 and row 1 at
// column 1, which staggers the pattern. Squares at the right and bottom are trimmed to the area:
// in a width of 40 the third column starts at 32 and is 8 wide.
void drawChecker(SDL_Surface& target, SDL_Rect area, const SheetStyle& style) {
    fill(target, area, style.checkerLight);
    for (int row = 0; row * kCheckerSquarePx < area.h; ++row) {
        for (int column = row % 2; column * kCheckerSquarePx < area.w; column += 2) {
            const int x = column * kCheckerSquarePx;
            const int y = row * kCheckerSquarePx;
            fill(target,
                 SDL_Rect{area.x + x, area.y + y, std::min(kCheckerSquarePx, area.w - x),
                          std::min(kCheckerSquarePx, area.h - y)},
                 style.checkerDark);
        }
    }
}

// Counts over the full entry list, giving for example "World  (12)".
std::string sectionHeading(Category category, const std::vector<Entry>& entries) {
    const auto count = std::ranges::count(entries, category, &Entry::category);
    return std::string{categoryTitle(category)} + "  (" + std::to_string(count) + ")";
}

// Lays the sheet out and draws it; every image is loaded once, at its own pixel size.
SurfacePtr drawSheet(const std::vector<Entry>& entries, const SheetStyle& style, const Fonts& fonts) {
    // `images`, `items`, `entries` and the layout's cells all share one index, so each must keep
    // the order of `entries`.
    std::vector<SurfacePtr> images;
    std::vector<LayoutItem> items;
    images.reserve(entries.size());
    items.reserve(entries.size());
    for (const Entry& entry : entries) {
        images.push_back(loadImage(entry.path));
        items.push_back(LayoutItem{entry.category, images.back()->w, images.back()->h,
                                   textWidth(*fonts.label, entry.label)});
    }
    // The label height is known only once the font is open. Layout and label drawing use this
    // copy, since kMetrics holds 0 there and shelves would overlap their labels.
    LayoutMetrics metrics = kMetrics;
    metrics.labelHeightPx = TTF_FontHeight(fonts.label.get());
    const SheetLayout layout = layOut(items, metrics);

    // The size comes from the layout, so packing has to be finished first. With no entries the
    // sheet is 1992 x 104: just the title band between its margins.
    SurfacePtr sheet{SDL_CreateRGBSurfaceWithFormat(0, layout.widthPx, layout.heightPx, 32,
                                                    SDL_PIXELFORMAT_ARGB8888)};
    if (!sheet) {
        throw SdlError("cannot make a sheet surface");
    }
    fill(*sheet, SDL_Rect{0, 0, layout.widthPx, layout.heightPx}, style.backdrop);

    const std::string title = std::string{"Gemwood contact sheet: "} + style.themeName + " theme, " +
                              std::to_string(entries.size()) + " images at @2x";
    // The temporary surface lives until the end of the full statement, so it is still valid while
    // blit() reads it.
    blit(*renderText(*fonts.title, title, style.label), *sheet, kMetrics.marginPx, kMetrics.marginPx);
    for (const HeadingPlacement& heading : layout.headings) {
        blit(*renderText(*fonts.heading, sectionHeading(heading.category, entries), style.heading),
             *sheet, heading.x, heading.y);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CellPlacement& cell = layout.cells[i];
        SDL_Surface& image = *images[i];
        // A cell is at least as wide as its image, so the offset is never negative: a 120-wide
        // image in a 200-wide cell moves right by 40.
        const int imageX = cell.x + (cell.width - image.w) / 2;
        // The checkerboard goes down before the image, which would otherwise be covered.
        drawChecker(*sheet, SDL_Rect{imageX, cell.y, image.w, image.h}, style);
        blit(image, *sheet, imageX, cell.y);
        const SurfacePtr label = renderText(*fonts.label, entries[i].label, style.label);
        // The label follows its own image's height, so labels on one shelf may sit at different
        // heights.
        blit(*label, *sheet, cell.x + (cell.width - label->w) / 2,
             cell.y + image.h + metrics.labelGapPx);
    }
    return sheet;
}

FontPtr openFont(const fs::path& file, int sizePx) {
    FontPtr font{TTF_OpenFont(file.string().c_str(), sizePx)};
    if (!font) {
        throw SdlError("cannot open the font " + file.string());
    }
    return font;
}

// Reports a missing asset folder itself and returns 1; later failures leave as exceptions for
// main() to print.
int run(const fs::path& assetDir, const fs::path& outDir) {
    if (!fs::is_directory(assetDir)) {
        std::fprintf(stderr, "gemwood-contactsheet: no asset folder at %s\n", assetDir.string().c_str());
        return 1;
    }
    fs::create_directories(outDir);
    // Declared before the fonts and surfaces, so it is destroyed after them.
    const LibrarySession session;
    const fs::path fontFile = findBoldFontFile("Liberation Sans:bold", "Liberation Sans");
    const Fonts fonts{openFont(fontFile, kLabelFontPx), openFont(fontFile, kHeadingFontPx),
                      openFont(fontFile, kTitleFontPx)};
    // Each sheet is written before the next is begun, so a failure on the spook sheet leaves the
    // classic one on disk.
    for (const SheetStyle* style : {&kClassicStyle, &kSpookStyle}) {
        const std::vector<Entry> entries = collectEntries(assetDir, style->sheet);
        const SurfacePtr sheet = drawSheet(entries, *style, fonts);
        const fs::path out = outDir / style->fileName;
        if (IMG_SavePNG(sheet.get(), out.string().c_str()) != 0) {
            throw SdlError("cannot write " + out.string());
        }
        std::printf("wrote %s: %zu images, %d x %d\n", out.string().c_str(), entries.size(),
                    sheet->w, sheet->h);
    }
    return 0;
}

}  // namespace

// Exits with 2 for a wrong argument count, 1 for a failed run and 0 once both sheets are written.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gemwood-contactsheet ASSET_DIR OUT_DIR\n");
        return 2;
    }
    try {
        return run(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gemwood-contactsheet: %s\n", error.what());
        return 1;
    }
}
