// A picture is drawn as the pieces worth drawing: transparent tiles left out, opaque ones
// copied, the rest blended.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace gemwood::testing
