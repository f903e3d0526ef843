#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

class Engine;

// One drawing call as the canvas made it, to be replayed with plain SDL calls: a texture
// (SDL_Texture*, kept opaque here), or a rectangle of it, into a rectangle of output pixels,
// blended or copied; or a filled rectangle.
struct DrawOp {
    const void* texture = nullptr;  // null for a fill
    float x = 0, y = 0, w = 0, h = 0;
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    bool blend = true;
    struct { int x = 0, y = 0, w = 0, h = 0; } src;  // in texture pixels; empty: all of it
};

// What a benchmark asks of a run: drawing every frame even headless, the time of each
// draw, the draw list of the last frame, and a look at every tick.
struct Profile {
    bool drawEveryFrame = false;
    bool captureDrawList = false;
    std::vector<double> drawMs;     // one entry per drawn frame
    std::vector<DrawOp> drawList;   // the last drawn frame's
    std::function<void(Engine&)> afterTick;
};

}  // namespace engine
