/*
 * Walks the items once, cutting them into runs of equal category, and stacks each run as a
 * heading, its art shelves and its screen shelves. A single y runs down the sheet through all of
 * these and finally gives the height. The width is settled first because shelf breaks depend on
 * it.
 */
#include "layout.hpp"

#include <algorithm>
#include <cstddef>

namespace gemwood::contactsheet {
namespace {

int cellWidth(const LayoutItem& item) { return std::max(item.imageWidthPx, item.labelWidthPx); }

int cellHeight(const LayoutItem& item, const LayoutMetrics& m) {
    return item.imageHeightPx + m.labelGapPx + m.labelHeightPx;
}

bool isScreen(const LayoutItem& item, const LayoutMetrics& m) {
    return item.imageWidthPx == m.screenWidthPx && item.imageHeightPx == m.screenHeightPx;
}

// Fills shelves with the given items from the top edge y; returns the y under the last shelf.
int packShelves(std::span<const LayoutItem> items, std::span<const std::size_t> order,
                const LayoutMetrics& m, int sheetWidth, int y, std::vector<CellPlacement>& cells) {
    // An empty group adds no gap.
    if (order.empty()) {
        return y;
    }
    int x = m.marginPx;
    int shelfHeight = 0;
    for (const std::size_t index : order) {
        const LayoutItem& item = items[index];
        const int width = cellWidth(item);
        // The first cell of a shelf never wraps. With margin 24, gap 20 and width 1992, 960-wide
        // cells start at 24 and 1004; the second ends at 1964, within the limit of 1968, and a
        // third wraps.
        if (x > m.marginPx && x + width > sheetWidth - m.marginPx) {
            y += shelfHeight + m.gapPx;
            x = m.marginPx;
            shelfHeight = 0;
        }
        // Stored by input index, so packing screens after art keeps the cells in item order.
        cells[index] = CellPlacement{x, y, width};
        x += width + m.gapPx;
        shelfHeight = std::max(shelfHeight, cellHeight(item, m));
    }
    return y + shelfHeight + m.gapPx;
}

}  // namespace

SheetLayout layOut(std::span<const LayoutItem> items, const LayoutMetrics& metrics) {
    SheetLayout layout;
    layout.widthPx = metrics.minSheetWidthPx;
    for (const LayoutItem& item : items) {
        layout.widthPx = std::max(layout.widthPx, cellWidth(item) + 2 * metrics.marginPx);
    }
    layout.cells.resize(items.size());

    int y = metrics.marginPx + metrics.titleHeightPx;
    std::size_t begin = 0;
    while (begin < items.size()) {
        const Category category = items[begin].category;
        std::size_t end = begin;
        std::vector<std::size_t> art;
        std::vector<std::size_t> screens;
        // Runs at least once per section, so the outer loop advances. Unsorted input would repeat
        // headings.
        for (; end < items.size() && items[end].category == category; ++end) {
            (isScreen(items[end], metrics) ? screens : art).push_back(end);
        }
        layout.headings.push_back(HeadingPlacement{category, metrics.marginPx, y});
        y += metrics.headingHeightPx;
        y = packShelves(items, art, metrics, layout.widthPx, y, layout.cells);
        y = packShelves(items, screens, metrics, layout.widthPx, y, layout.cells);
        y += metrics.sectionGapPx;
        begin = end;
    }
    layout.heightPx = y + metrics.marginPx;
    return layout;
}

}  // namespace gemwood::contactsheet
