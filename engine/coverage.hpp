#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

// What drawing a rectangle of a picture takes: nothing (every pixel transparent), a plain
// copy (every pixel opaque) or blending.
enum class Coverage { Clear, Opaque, Mixed };

// A rectangle of a picture, in its pixels.
struct Piece {
    int x = 0, y = 0, w = 0, h = 0;
    Coverage coverage = Coverage::Mixed;
    bool operator==(const Piece&) const = default;
};

// Splits a `w` x `h` picture of 32-bit pixels, alpha in the top byte, rows `pitch` pixels
// apart, into the rectangles worth drawing: tiles of `tile` pixels, classed with a margin of
// one pixel (so a filtered draw at any offset sees the same class), merged along rows and
// then down columns. Transparent tiles are left out. A picture of one class is one piece
// (none when it is all transparent).
std::vector<Piece> splitByCoverage(std::span<const std::uint32_t> pixels, int w, int h, int pitch, int tile);

}  // namespace engine
