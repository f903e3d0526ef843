#pragma once
// Shelf packing of labelled images into one sheet, section by section.

#include <span>
#include <vector>

#include "catalog.hpp"

namespace gemwood::contactsheet {

// One image to place: its pixel size and the width of the label drawn under it.
struct LayoutItem {
    Category category = Category::Other;
    int imageWidthPx = 0;
    int imageHeightPx = 0;
    int labelWidthPx = 0;
};

// Spacing of the sheet, in pixels.
struct LayoutMetrics {
    int minSheetWidthPx = 0;   // the sheet grows only when one cell is wider than this
    int marginPx = 0;          // around the whole sheet
    int gapPx = 0;             // between cells and between shelves
    int labelGapPx = 0;        // between an image and its label
    int labelHeightPx = 0;
    int titleHeightPx = 0;     // reserved at the top for the sheet's title
    int headingHeightPx = 0;   // reserved above each section for its heading
    int sectionGapPx = 0;      // extra space after each section
    int screenWidthPx = 0;     // images of exactly this size are screens, kept on their own shelves
    int screenHeightPx = 0;
};

// Top-left corner of a cell; the image is centred across the cell, its label under it.
struct CellPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
};

// Where a section's heading goes.
struct HeadingPlacement {
    Category category = Category::Other;
    int x = 0;
    int y = 0;
};

// The packed sheet: its size and where each cell and heading goes.
struct SheetLayout {
    int widthPx = 0;
    int heightPx = 0;
    std::vector<CellPlacement> cells;       // one per item, same order as the input
    std::vector<HeadingPlacement> headings; // one per section, top to bottom
};

// Packs items left to right onto shelves. Items must come sorted by category; each category
// starts a new section, and within it the screens follow the other art on shelves of their own.
[[nodiscard]] SheetLayout layOut(std::span<const LayoutItem> items, const LayoutMetrics& metrics);

}  // namespace gemwood::contactsheet
