/*
 * Sorts a picture's tiles into transparent, opaque and mixed ones and joins neighbours of one
 * class into larger rectangles. Each row of tiles is merged sideways first, then its runs extend
 * matching pieces that end at the row's top edge. Pieces that were not extended move to the front,
 * out of the search for later rows.
 */
#include "engine/coverage.hpp"

#include <algorithm>

namespace engine {
namespace {

// The ends x1 and y1 are exclusive. One partly transparent pixel settles the answer at once, as
// does meeting both extremes.
Coverage classify(std::span<const std::uint32_t> pixels, int pitch, int x0, int y0, int x1, int y1) {
    bool anyOpaque = false, anyClear = false;
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t* row = pixels.data() + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t a = row[x] >> 24;
            if (a == 0xFF) anyOpaque = true;
            else if (a == 0) anyClear = true;
            else return Coverage::Mixed;
            if (anyOpaque && anyClear) return Coverage::Mixed;
        }
    }
    return anyOpaque ? Coverage::Opaque : Coverage::Clear;
}

}  // namespace

std::vector<Piece> splitByCoverage(std::span<const std::uint32_t> pixels, int w, int h, int pitch, int tile) {
    std::vector<Piece> pieces;
    if (w <= 0 || h <= 0 || tile <= 0) return pieces;
    // Rounds up: 100 pixels in tiles of 32 give 4 columns, the last one 4 pixels wide.
    const int cols = (w + tile - 1) / tile, rows = (h + tile - 1) / tile;
    // Pieces still open to growing downwards start at `open`.
    std::size_t open = 0;
    for (int r = 0; r < rows; ++r) {
        const int y = r * tile, th = std::min(tile, h - y);
        std::vector<Piece> row;
        for (int c = 0; c < cols; ++c) {
            const int x = c * tile, tw = std::min(tile, w - x);
            // With tiles of 32, the second tile of a wide picture is classed over columns 31 to
            // 64, so a transparent tile touching an opaque one comes out Mixed and is kept. The
            // clamps hold the margin inside the picture.
            const Coverage k = classify(pixels, pitch, std::max(0, x - 1), std::max(0, y - 1), std::min(w, x + tw + 1),
                                        std::min(h, y + th + 1));
            if (!row.empty() && row.back().coverage == k && row.back().x + row.back().w == x) row.back().w += tw;
            else row.push_back(Piece{x, y, tw, th, k});
        }
        const std::size_t rowStart = pieces.size();
        for (const Piece& p : row) {
            if (p.coverage == Coverage::Clear) continue;
            // The same span as a piece of the row above makes that piece taller.
            auto above = std::find_if(pieces.begin() + static_cast<std::ptrdiff_t>(open),
                                      pieces.begin() + static_cast<std::ptrdiff_t>(rowStart), [&](const Piece& q) {
                                          // Spans must match exactly: a run 96 wide below a piece
                                          // 64 wide starts a new piece.
                                          return q.x == p.x && q.w == p.w && q.coverage == p.coverage && q.y + q.h == y;
                                      });
            if (above != pieces.begin() + static_cast<std::ptrdiff_t>(rowStart)) above->h += th;
            else pieces.push_back(p);
        }
        // Pieces that did not reach this row's bottom are closed for good.
        std::stable_partition(pieces.begin() + static_cast<std::ptrdiff_t>(open), pieces.end(),
                              [&](const Piece& q) { return q.y + q.h != y + th; });
        // Closed pieces now come first, so their count is the index of the first open one.
        open = static_cast<std::size_t>(std::count_if(pieces.begin(), pieces.end(),
                                                      [&](const Piece& q) { return q.y + q.h != y + th; }));
    }
    // Ordered by when pieces closed, not by position; they never overlap.
    return pieces;
}

}  // namespace engine
