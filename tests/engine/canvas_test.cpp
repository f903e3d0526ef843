// The "@2x" art is chosen from the output's pixels per logical unit on its smaller axis.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <filesystem>

#include "engine/assets.hpp"
#include "engine/canvas.hpp"
#include "engine/letterbox.hpp"
#include "support/session.hpp"

namespace gemwood::testing {
namespace {

// Checks how pictures and touches map from the game's 480 by 320 logical units to an output of
// another size, and which stored file serves a picture. The drawing tests render through SDL's
// software renderer into a surface in memory, then read its pixels back, so expected colours and
// whole frames can be compared exactly. Lifetimes nest: the surface outlives its renderer, and an
// inner block ends the canvas and its assets before the renderer is destroyed. The letterbox
// arithmetic and the name lookups are tested without drawing.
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
    // One pixel short on either axis is enough to lose the doubled art: 959 / 480 is about 1.998
    // and 639 / 320 about 1.997. At 1920x640 there are 4 pixels per unit across but 2 down, and
    // the smaller figure decides.
    const Case cases[] = {{480, 320, false}, {960, 640, true}, {959, 640, false}, {960, 639, false},
                          {1920, 640, true}, {1440, 960, true}};
    for (const auto& c : cases) EXPECT_EQ(doubleResolutionAt(c.w, c.h), c.doubled) << c.w << "x" << c.h;
}

// The same frame drawn by the canvas (in pieces, opaque ones copied, transparent ones left
// out, the clear skipped under a full-screen picture) and by one blended copy per picture.
TEST(Canvas, PiecesDrawTheSamePictureAsWholeCopies) {
    struct Place {
        const char* image;
        engine::Bounds at;  // logical units
    };
    // Listed in drawing order, back to front. At two pixels per unit, -3.6 lands on pixel -7.2 and
    // 92.45 on 184.9, while 10.25 gives 20.5, half a pixel off the grid.
    const Place frame[] = {{"background-standard.png", {0, 0, 480, 320}},
                           {"trees-left.png", {0, -3.6, 64, 252.4}},      // a fractional pixel above the top
                           {"trees-right.png", {416, 92.45, 480, 348.45}},  // and below the bottom
                           {"round-border.png", {0, 0, 480, 320}},
                           {"round-border.png", {10.25, 5, 490.25, 325}}};  // off by a fraction
    // Copies the surface's whole pixel memory, counted in bytes as height times pitch, so the
    // comparison covers alpha as well as colour.
    auto pixelsOf = [](SDL_Surface* s) {
        return std::vector<std::uint8_t>(static_cast<std::uint8_t*>(s->pixels),
                                         static_cast<std::uint8_t*>(s->pixels) + s->h * s->pitch);
    };
    // With the background the clear colour is covered; without it the same colour has to show
    // through wherever the other pictures are transparent.
    for (const bool withBackground : {true, false}) {
        SDL_Surface* viaCanvas = SDL_CreateRGBSurfaceWithFormat(0, 960, 640, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* viaCopies = SDL_CreateRGBSurfaceWithFormat(0, 960, 640, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* canvasRenderer = SDL_CreateSoftwareRenderer(viaCanvas);
        SDL_Renderer* copyRenderer = SDL_CreateSoftwareRenderer(viaCopies);
        {
            engine::Assets assets({GEMWOOD_ASSET_DIR});
            engine::Canvas canvas(canvasRenderer, assets);
            canvas.clear(engine::Color{20, 40, 60, 255});
            SDL_SetRenderDrawColor(copyRenderer, 20, 40, 60, 255);
            SDL_RenderClear(copyRenderer);
            for (const Place& p : frame) {
                // The name is what decides here: the first round border also starts at 0 and fills
                // the screen, yet it is drawn in both passes.
                if (!withBackground && p.at.left == 0 && std::strcmp(p.image, "background-standard.png") == 0) continue;
                canvas.drawTexture(canvas.texture(p.image), p.at, 1.0);
                // Passing true asks for the doubled art, the choice the canvas makes for itself at
                // 960x640. Both sides must start from the same pixels for an exact match.
                const std::string file = assets.resolveImage(p.image, true).string();
                SDL_Surface* loaded = IMG_Load(file.c_str());
                ASSERT_NE(loaded, nullptr) << file;
                SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
                SDL_Texture* t = SDL_CreateTextureFromSurface(copyRenderer, argb);
                // The texture has its own copy of the pixels, so both surfaces can go before it is
                // drawn.
                SDL_FreeSurface(argb);
                SDL_FreeSurface(loaded);
                ASSERT_NE(t, nullptr) << file;
                SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
                // The factor 2 is 960 / 480 and 640 / 320. The left trees become x 0, y -7.2, 128
                // wide and 512 high, since 252.4 + 3.6 is 256 units.
                const SDL_FRect to{static_cast<float>(p.at.left * 2), static_cast<float>(p.at.top * 2),
                                   static_cast<float>((p.at.right - p.at.left) * 2), static_cast<float>((p.at.bottom - p.at.top) * 2)};
                SDL_RenderCopyF(copyRenderer, t, nullptr, &to);
                // SDL may queue draws, and the surface's pixels are read while this renderer is
                // still alive, so the copy has to be carried out first.
                SDL_RenderFlush(copyRenderer);
                SDL_DestroyTexture(t);
            }
            canvas.flush();
        }
        EXPECT_TRUE(pixelsOf(viaCanvas) == pixelsOf(viaCopies)) << (withBackground ? "with" : "without") << " the background";
        SDL_DestroyRenderer(canvasRenderer);
        SDL_DestroyRenderer(copyRenderer);
        SDL_FreeSurface(viaCanvas);
        SDL_FreeSurface(viaCopies);
    }
}

// A picture held for objects lives from its first hold to its last; its id stays its file's.
TEST(Canvas, AHeldPictureIsFreedWithItsLastHoldAndItsIdKeepsItsFile) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 960, 640, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    // Returns a copy of the pixels, because the next call draws over the same surface and the
    // frames are compared later.
    auto drawn = [&](engine::Canvas& canvas, int texture) {
        canvas.clear(engine::Color{255, 0, 0, 255});
        canvas.drawTexture(texture, {0, 0, 480, 320}, 1.0);
        canvas.flush();
        return std::vector<std::uint8_t>(static_cast<std::uint8_t*>(surface->pixels),
                                         static_cast<std::uint8_t*>(surface->pixels) + surface->h * surface->pitch);
    };
    {
        engine::Assets assets({GEMWOOD_ASSET_DIR});
        engine::Canvas canvas(renderer, assets);
        const int kept = canvas.texture("bomb.png");
        const int held = canvas.holdTexture("unlocked-fire.png");
        // A second hold gives the same id but counts separately, so two releases are needed below.
        EXPECT_EQ(canvas.holdTexture("unlocked-fire.png"), held);
        // Loads are completed before counting. The two holds share one picture, which with the
        // bomb makes 2.
        canvas.finishLoads();
        EXPECT_EQ(canvas.loadedTextures(), 2);
        const auto shown = drawn(canvas, held);
        canvas.releaseTexture(held);
        EXPECT_EQ(canvas.loadedTextures(), 2) << "one hold is left";
        canvas.releaseTexture(held);
        EXPECT_EQ(canvas.loadedTextures(), 1);
        canvas.releaseTexture(held);  // no hold left: nothing happens
        const auto cleared = drawn(canvas, held);
        EXPECT_TRUE(cleared != shown);
        EXPECT_EQ(cleared[0], 0);  // ARGB in memory: blue, green, red, alpha
        EXPECT_EQ(cleared[2], 255) << "a freed picture draws nothing over the clear";

        // Asked for again: the same id, decoded again, the same picture.
        EXPECT_EQ(canvas.holdTexture("unlocked-fire.png"), held);
        // There is no finishLoads between the new hold and this draw, so drawing alone must bring
        // the picture in.
        EXPECT_TRUE(drawn(canvas, held) == shown);
        canvas.releaseTexture(held);
        // Given back before its decoding: never decoded.
        EXPECT_EQ(canvas.holdTexture("unlocked-fire.png"), held);
        canvas.releaseTexture(held);
        canvas.finishLoads();
        EXPECT_EQ(canvas.loadedTextures(), 1);
        // A picture kept for the canvas's lifetime outlasts every hold of it.
        EXPECT_EQ(canvas.holdTexture("bomb.png"), kept);
        canvas.releaseTexture(kept);
        EXPECT_EQ(canvas.loadedTextures(), 1);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

TEST(Letterbox, ThePictureKeepsItsShapeAndOnlyItsPointsAreTouches) {
    struct Case {
        int w, h;
        engine::PictureRect picture;
    };
    // The smaller ratio sets the size and the spare space is halved: 1000x500 scales by 500 / 320
    // = 1.5625, giving a width of 750 and bars of 125. At 959x640 the height 639.3 drops to 639,
    // and the one spare row leaves the top at 0.
    const Case cases[] = {{960, 640, {0, 0, 960, 640}},    {1000, 500, {125, 0, 750, 500}},
                          {480, 400, {0, 40, 480, 320}},   {1920, 1080, {150, 0, 1620, 1080}},
                          {959, 640, {0, 0, 959, 639}}};
    for (const auto& c : cases) EXPECT_EQ(engine::fitPicture(c.w, c.h), c.picture) << c.w << "x" << c.h;

    const engine::PictureRect wide = engine::fitPicture(1000, 500);
    double x = 0, y = 0;
    // (500 - 125) / 1.5625 is 240 and 250 / 1.5625 is 160, the middle of the logical screen.
    EXPECT_TRUE(engine::outputToLogical(wide, 500, 250, x, y));
    EXPECT_DOUBLE_EQ(x, 240);
    EXPECT_DOUBLE_EQ(y, 160);
    EXPECT_TRUE(engine::outputToLogical(wide, 125, 0, x, y));
    EXPECT_DOUBLE_EQ(x, 0);
    // The point is converted even when the answer is false: (124 - 125) / 1.5625 is -0.64, hence
    // the negative x checked next.
    EXPECT_FALSE(engine::outputToLogical(wide, 124, 250, x, y)) << "the left bar";
    EXPECT_LT(x, 0);
    // The right edge is exclusive: 125 + 750 = 875 is already bar.
    EXPECT_FALSE(engine::outputToLogical(wide, 875, 250, x, y)) << "the right bar";
}

TEST(Letterbox, TheBarsTakeTheBackdropsColourAndThePictureIsDrawnBetweenThem) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1000, 500, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    {
        engine::Assets assets({GEMWOOD_ASSET_DIR});
        engine::Canvas canvas(renderer, assets);
        EXPECT_DOUBLE_EQ(canvas.scaleX(), 750.0 / 480);
        EXPECT_DOUBLE_EQ(canvas.scaleY(), 750.0 / 480);
        canvas.setBackdrop(engine::Color{10, 20, 30, 255});
        canvas.clear(engine::Color{0, 0, 0, 255});
        canvas.fillRect({0, 0, 480, 320}, engine::Color{255, 255, 255, 255}, 1);
        // Unclipped, this would reach from pixel -31.25 to 125 and paint the left bar red, which
        // the checks at columns 10 and 124 would catch.
        canvas.fillRect({-100, 0, 0, 320}, engine::Color{255, 0, 0, 255}, 1);  // off the picture: clipped
        SDL_RenderPresent(renderer);
    }
    const auto pixel = [surface](int px, int py) {
        // The pitch is in bytes, so dividing by 4 gives pixels per row; the mask drops alpha.
        return static_cast<const Uint32*>(surface->pixels)[py * surface->pitch / 4 + px] & 0xFFFFFFu;
    };
    // 0x0A141E is the backdrop's 10, 20, 30. Columns 124 and 125, then 874 and 875, sit on either
    // side of the picture's two edges.
    EXPECT_EQ(pixel(10, 250), 0x0A141Eu);
    EXPECT_EQ(pixel(124, 250), 0x0A141Eu);
    EXPECT_EQ(pixel(125, 250), 0xFFFFFFu);
    EXPECT_EQ(pixel(874, 499), 0xFFFFFFu);
    EXPECT_EQ(pixel(875, 0), 0x0A141Eu);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

TEST(Assets, NamesMapToStoredFiles) {
    EXPECT_EQ(engine::Assets::storedName("gem.caf"), "gem.wav");
    EXPECT_EQ(engine::Assets::storedName("gamemusic1.mp3"), "gamemusic1.mp3");
    EXPECT_EQ(engine::Assets::doubleResolutionName("bunny1-2.png"), "bunny1-2@2x.png");
    engine::Assets assets({GEMWOOD_ASSET_DIR});
    EXPECT_EQ(engine::Assets::quickImageName("bomb@2x.png"), "bomb@2x.qoi");
    EXPECT_EQ(engine::Assets::quickImageName("gem.caf"), "");
    EXPECT_EQ(assets.resolveImage("bomb.png", true).filename(), "bomb@2x.qoi");
    EXPECT_EQ(assets.resolve("bomb.png").filename(), "bomb.png");  // what is asked for by its file
    const TempDir onlyPng;  // a browser's package: the PNG files alone
    std::filesystem::copy_file(std::filesystem::path(GEMWOOD_ASSET_DIR) / "bomb@2x.png", onlyPng.path() / "bomb@2x.png");
    // With no .qoi file in the directory, the lookup falls back to the PNG of the same resolution.
    EXPECT_EQ(engine::Assets({onlyPng.path()}).resolveImage("bomb.png", true).filename(), "bomb@2x.png");
    EXPECT_THROW(assets.resolve("nothing.png"), engine::AssetError);
    // A name that climbs out of the asset directory fails with the same error as a missing file.
    EXPECT_THROW(assets.resolve("../CMakeCache.txt"), engine::AssetError);
}

}  // namespace
}  // namespace gemwood::testing
