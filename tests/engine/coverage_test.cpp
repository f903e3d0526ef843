// A picture is drawn as the pieces worth drawing: transparent tiles left out, opaque ones
// copied, the rest blended.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "engine/coverage.hpp"

namespace gemwood::testing {
namespace {

using engine::Coverage;
using engine::Piece;

constexpr std::uint32_t kClear = 0x00000000, kOpaque = 0xFF336699, kHalf = 0x80336699;

struct Picture {
    int w, h, pitch;
    std::vector<std::uint32_t> pixels;
    // A picture of `fill`, its rows padded to `pitch` with half-transparent pixels that
    // must never be read.
    Picture(int width, int height, std::uint32_t fill, int rowPitch = 0)
        : w(width), h(height), pitch(rowPitch ? rowPitch : width), pixels(static_cast<std::size_t>(pitch * h), kHalf) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) at(x, y) = fill;
    }
    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * pitch + x)]; }
    std::vector<Piece> split(int tile) const { return engine::splitByCoverage(pixels, w, h, pitch, tile); }
};

TEST(Coverage, PicturesOfOneClassAreOnePieceOrNone) {
    EXPECT_EQ(Picture(40, 20, kOpaque, 43).split(16), (std::vector<Piece>{{0, 0, 40, 20, Coverage::Opaque}}));
    EXPECT_EQ(Picture(40, 20, kHalf).split(16), (std::vector<Piece>{{0, 0, 40, 20, Coverage::Mixed}}));
    EXPECT_TRUE(Picture(40, 20, kClear, 41).split(16).empty());
    // Opaque and transparent pixels in one tile need blending too.
    Picture both(8, 8, kOpaque);
    both.at(7, 7) = kClear;
    EXPECT_EQ(both.split(8), (std::vector<Piece>{{0, 0, 8, 8, Coverage::Mixed}}));
}

TEST(Coverage, AFrameIsItsEdgesAndItsMiddleIsLeftOut) {
    // A translucent border 8 pixels wide round a transparent middle, opaque corners.
    Picture frame(64, 48, kClear);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (x < 8 || x >= 56 || y < 8 || y >= 40) frame.at(x, y) = kHalf;
    for (int y = 0; y < 48; ++y)
        for (int x : {0, 1, 62, 63}) frame.at(x, y) = kOpaque;
    EXPECT_EQ(frame.split(16), (std::vector<Piece>{{0, 0, 64, 16, Coverage::Mixed},
                                                   {0, 16, 16, 16, Coverage::Mixed},
                                                   {48, 16, 16, 16, Coverage::Mixed},
                                                   {0, 32, 64, 16, Coverage::Mixed}}));
    // Rows of the same span grow into one piece; one that stops is left as it is.
    Picture corner(32, 64, kHalf);
    for (int y = 47; y < 64; ++y)
        for (int x = 15; x < 32; ++x) corner.at(x, y) = kClear;
    EXPECT_EQ(corner.split(16),
              (std::vector<Piece>{{0, 0, 32, 48, Coverage::Mixed}, {0, 48, 16, 16, Coverage::Mixed}}));
}

TEST(Coverage, ATileIsClassedWithTheBorderPixelsAFilteredDrawReads) {
    // One opaque pixel just inside the second column of tiles: the first column's tile
    // beside it reads it too when drawn filtered, so neither is transparent.
    Picture dot(32, 32, kClear);
    dot.at(16, 20) = kOpaque;
    EXPECT_EQ(dot.split(16), (std::vector<Piece>{{0, 16, 32, 16, Coverage::Mixed}}));
    dot.at(16, 20) = kClear;
    dot.at(17, 16) = kOpaque;  // the tile above reads it, the one to its left does not
    EXPECT_EQ(dot.split(16), (std::vector<Piece>{{16, 0, 16, 32, Coverage::Mixed}}));
}

// How many of `pieces` cover each pixel of a `w` x `h` picture (what lies outside it left out).
std::vector<int> coverCount(std::span<const Piece> pieces, int w, int h) {
    std::vector<int> count(static_cast<std::size_t>(w * h), 0);
    for (const Piece& p : pieces)
        for (int y = p.y; y < p.y + p.h; ++y)
            for (int x = p.x; x < p.x + p.w; ++x)
                if (x < w && y < h) ++count[static_cast<std::size_t>(y * w + x)];
    return count;
}

TEST(Coverage, APictureLessSomePiecesIsEveryOtherPixelOnce) {
    // A frame's edges, a notch, a piece reaching out of the picture and one inside another.
    const std::vector<Piece> cuts{{0, 0, 96, 8},  {0, 8, 8, 48},  {88, 8, 8, 48}, {0, 56, 96, 8},
                                  {40, 8, 16, 4}, {90, 60, 20, 20}, {41, 8, 4, 2}};
    const int w = 96, h = 64;
    const std::vector<Piece> rest = engine::subtractPieces(w, h, cuts);
    const std::vector<int> inCuts = coverCount(cuts, w, h), inRest = coverCount(rest, w, h);
    for (std::size_t i = 0; i < inRest.size(); ++i) ASSERT_EQ(inRest[i], inCuts[i] > 0 ? 0 : 1) << "pixel " << i;
    for (const Piece& p : rest) EXPECT_TRUE(p.w > 0 && p.h > 0);
    EXPECT_TRUE(engine::subtractPieces(w, h, std::vector<Piece>{{0, 0, w, h}}).empty());
    EXPECT_EQ(engine::subtractPieces(w, h, {}), (std::vector<Piece>{{0, 0, w, h, Coverage::Opaque}}));
}

TEST(Coverage, PiecesCutIntoCellsCoverTheSamePixelsAndStayInsideACell) {
    const std::vector<Piece> pieces{{0, 0, 150, 16, Coverage::Mixed}, {240, 16, 100, 80, Coverage::Opaque}, {70, 64, 58, 64}};
    const std::vector<Piece> cells = engine::cutIntoCells(pieces, 64);
    EXPECT_EQ(coverCount(cells, 400, 200), coverCount(pieces, 400, 200));
    for (const Piece& c : cells) {
        EXPECT_EQ(c.x / 64, (c.x + c.w - 1) / 64);
        EXPECT_EQ(c.y / 64, (c.y + c.h - 1) / 64);
    }
    EXPECT_EQ(cells.front(), (Piece{0, 0, 64, 16, Coverage::Mixed}));
    EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](const Piece& c) { return c.coverage == Coverage::Opaque; }), 6);
}

}  // namespace
}  // namespace gemwood::testing
