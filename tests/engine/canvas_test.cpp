// The "@2x" art is chosen from the output's pixels per logical unit on its smaller axis.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/assets.hpp"
#include "engine/canvas.hpp"

namespace gemwood::testing {
namespace {

bool doubleResolutionAt(int w, int h) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    bool result = false;
    {
        engine::Assets assets({GEMWOOD_ASSET_DIR});
        engine::Canvas canvas(renderer, assets);
        result = canvas.doubleResolution();
        canvas.texture("bomb.png");  // loads the file the choice names
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return result;
}

TEST(Canvas, DoubleResolutionFromTwoPixelsPerUnitOnTheSmallerAxis) {
    struct Case {
        int w, h;
        bool doubled;
    };
    const Case cases[] = {{480, 320, false}, {960, 640, true}, {959, 640, false}, {960, 639, false},
                          {1920, 640, true}, {1440, 960, true}};
    for (const auto& c : cases) EXPECT_EQ(doubleResolutionAt(c.w, c.h), c.doubled) << c.w << "x" << c.h;
}

TEST(Assets, NamesMapToStoredFiles) {
    EXPECT_EQ(engine::Assets::storedName("gem.caf"), "gem.wav");
    EXPECT_EQ(engine::Assets::storedName("gamemusic1.mp3"), "gamemusic1.mp3");
    EXPECT_EQ(engine::Assets::doubleResolutionName("bunny1-2.png"), "bunny1-2@2x.png");
    engine::Assets assets({GEMWOOD_ASSET_DIR});
    EXPECT_EQ(assets.resolveImage("bomb.png", true).filename(), "bomb@2x.png");
    EXPECT_THROW(assets.resolve("nothing.png"), engine::AssetError);
    EXPECT_THROW(assets.resolve("../CMakeCache.txt"), engine::AssetError);
}

}  // namespace
}  // namespace gemwood::testing
