// The "@2x" art is chosen from the output's pixels per logical unit on its smaller axis.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <filesystem>

#include "engine/assets.hpp"
#include "engine/canvas.hpp"
#include "engine/letterbox.hpp"
#include "support/session.hpp"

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

// A 960 x 640 picture drawn by SDL's software renderer.
struct Output {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 960, 640, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    bool operator==(const Output& other) const {
        return std::memcmp(surface->pixels, other.surface->pixels, static_cast<std::size_t>(surface->h * surface->pitch)) == 0;
    }
};

// The "@2x" picture of `image` as a blended, filtered texture of `renderer`, read as the game
// reads it; null (and a failure) when it cannot be.
SDL_Texture* plainTexture(SDL_Renderer* renderer, const engine::Assets& assets, const char* image) {
    const std::string file = assets.resolveImage(image, true).string();
    SDL_Surface* loaded = IMG_Load(file.c_str());
    EXPECT_NE(loaded, nullptr) << file;
    if (!loaded) return nullptr;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, argb);
    SDL_FreeSurface(argb);
    SDL_FreeSurface(loaded);
    EXPECT_NE(t, nullptr) << file;
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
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

// The same frame drawn by the canvas (in pieces, opaque ones copied, transparent ones left
// out, the clear skipped under a full-screen picture) and by one blended copy per picture.
TEST(Canvas, PiecesDrawTheSamePictureAsWholeCopies) {
    struct Place {
        const char* image;
        engine::Bounds at;  // logical units
    };
    const Place frame[] = {{"background-standard.png", {0, 0, 480, 320}},
                           {"trees-left.png", {0, -3.6, 64, 252.4}},      // a fractional pixel above the top
                           {"trees-right.png", {416, 92.45, 480, 348.45}},  // and below the bottom
                           {"round-border.png", {0, 0, 480, 320}},
                           {"round-border.png", {10.25, 5, 490.25, 325}}};  // off by a fraction
    for (const bool withBackground : {true, false}) {
        Output viaCanvas, viaCopies;
        SDL_Renderer* canvasRenderer = viaCanvas.renderer;
        SDL_Renderer* copyRenderer = viaCopies.renderer;
        {
            engine::Assets assets({GEMWOOD_ASSET_DIR});
            engine::Canvas canvas(canvasRenderer, assets);
            canvas.clear(engine::Color{20, 40, 60, 255});
            SDL_SetRenderDrawColor(copyRenderer, 20, 40, 60, 255);
            SDL_RenderClear(copyRenderer);
            for (const Place& p : frame) {
                if (!withBackground && p.at.left == 0 && std::strcmp(p.image, "background-standard.png") == 0) continue;
                canvas.drawTexture(canvas.texture(p.image), p.at, 1.0);
                SDL_Texture* t = plainTexture(copyRenderer, assets, p.image);
                ASSERT_NE(t, nullptr);
                const SDL_FRect to{static_cast<float>(p.at.left * 2), static_cast<float>(p.at.top * 2),
                                   static_cast<float>((p.at.right - p.at.left) * 2), static_cast<float>((p.at.bottom - p.at.top) * 2)};
                SDL_RenderCopyF(copyRenderer, t, nullptr, &to);
                SDL_RenderFlush(copyRenderer);
                SDL_DestroyTexture(t);
            }
            canvas.flush();
        }
        EXPECT_TRUE(viaCanvas == viaCopies) << (withBackground ? "with" : "without") << " the background";
    }
}

// A picture held for objects lives from its first hold to its last; its id stays its file's.
TEST(Canvas, AHeldPictureIsFreedWithItsLastHoldAndItsIdKeepsItsFile) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 960, 640, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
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
        EXPECT_EQ(canvas.holdTexture("unlocked-fire.png"), held);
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

// Frames drawn with the frame composed over the background from one picture of the two
// (learnt from the first frame) and as plain blended copies: the same bytes, whatever is drawn
// between the two, and in a frame without the frame.
TEST(Canvas, AComposedOverlayDrawsTheSamePictureAsItsLayers) {
    struct Step {
        const char* image;  // null: a fill
        engine::Bounds at;  // logical units
    };
    const Step background{"background-standard.png", {0, 0, 480, 320}}, border{"round-border.png", {0, 0, 480, 320}};
    const Step trees{"trees-left.png", {0, -3.6, 64, 252.4}}, heart{"heartbg.png", {380, 10, 468, 52}};
    const Step band{nullptr, {200.5, -5, 330, 6}};  // across the frame's top edge
    const std::vector<std::vector<Step>> frames{
        {background, trees, band, border, heart},
        {background, trees, band, border, heart},  // composed from here on
        {background, trees},                        // no frame: the background whole
        {background, border},                       // nothing between
        {background, band, border, heart, border},  // the frame twice
        {background, trees, band, border, heart},
    };
    Output viaCanvas, viaCopies;
    SDL_Renderer* copyRenderer = viaCopies.renderer;
    {
        engine::Assets assets({GEMWOOD_ASSET_DIR});
        engine::Canvas canvas(viaCanvas.renderer, assets);
        canvas.composeOverlays(true);
        std::map<std::string, SDL_Texture*> copies;
        for (const char* image : {background.image, border.image, trees.image, heart.image}) {
            copies[image] = plainTexture(copyRenderer, assets, image);
            ASSERT_NE(copies[image], nullptr);
        }
        std::vector<engine::DrawOp> list;
        std::vector<double> blended;  // pixels, per frame
        for (std::size_t f = 0; f < frames.size(); ++f) {
            list.clear();
            canvas.setDrawList(&list);
            canvas.clear(engine::Color{20, 40, 60, 255});
            SDL_SetRenderDrawColor(copyRenderer, 20, 40, 60, 255);
            SDL_RenderClear(copyRenderer);
            for (const Step& step : frames[f]) {
                const SDL_FRect to{static_cast<float>(step.at.left * 2), static_cast<float>(step.at.top * 2),
                                   static_cast<float>((step.at.right - step.at.left) * 2),
                                   static_cast<float>((step.at.bottom - step.at.top) * 2)};
                if (step.image) {
                    canvas.drawTexture(canvas.texture(step.image), step.at, 1.0);
                    SDL_RenderCopyF(copyRenderer, copies[step.image], nullptr, &to);
                } else {
                    canvas.fillRect(step.at, engine::Color{200, 30, 30, 128}, 1.0);
                    SDL_SetRenderDrawBlendMode(copyRenderer, SDL_BLENDMODE_BLEND);
                    SDL_SetRenderDrawColor(copyRenderer, 200, 30, 30, 128);
                    SDL_RenderFillRectF(copyRenderer, &to);
                }
                SDL_RenderFlush(copyRenderer);
            }
            canvas.flush();
            canvas.setDrawList(nullptr);
            blended.push_back(0);
            for (const engine::DrawOp& op : list) blended.back() += op.blend ? op.w * op.h : 0;
            EXPECT_TRUE(viaCanvas == viaCopies) << "frame " << f;
        }
        EXPECT_LT(blended[1], blended[0] - 100000) << "the composed frame blends most of the frame's pixels no more";
        EXPECT_EQ(blended[5], blended[1]);
        for (auto& [name, t] : copies) SDL_DestroyTexture(t);
    }
}

TEST(Letterbox, ThePictureKeepsItsShapeAndOnlyItsPointsAreTouches) {
    struct Case {
        int w, h;
        engine::PictureRect picture;
    };
    const Case cases[] = {{960, 640, {0, 0, 960, 640}},    {1000, 500, {125, 0, 750, 500}},
                          {480, 400, {0, 40, 480, 320}},   {1920, 1080, {150, 0, 1620, 1080}},
                          {959, 640, {0, 0, 959, 639}}};
    for (const auto& c : cases) EXPECT_EQ(engine::fitPicture(c.w, c.h), c.picture) << c.w << "x" << c.h;

    const engine::PictureRect wide = engine::fitPicture(1000, 500);
    double x = 0, y = 0;
    EXPECT_TRUE(engine::outputToLogical(wide, 500, 250, x, y));
    EXPECT_DOUBLE_EQ(x, 240);
    EXPECT_DOUBLE_EQ(y, 160);
    EXPECT_TRUE(engine::outputToLogical(wide, 125, 0, x, y));
    EXPECT_DOUBLE_EQ(x, 0);
    EXPECT_FALSE(engine::outputToLogical(wide, 124, 250, x, y)) << "the left bar";
    EXPECT_LT(x, 0);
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
        canvas.fillRect({-100, 0, 0, 320}, engine::Color{255, 0, 0, 255}, 1);  // off the picture: clipped
        SDL_RenderPresent(renderer);
    }
    const auto pixel = [surface](int px, int py) {
        return static_cast<const Uint32*>(surface->pixels)[py * surface->pitch / 4 + px] & 0xFFFFFFu;
    };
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
    EXPECT_EQ(engine::Assets({onlyPng.path()}).resolveImage("bomb.png", true).filename(), "bomb@2x.png");
    EXPECT_THROW(assets.resolve("nothing.png"), engine::AssetError);
    EXPECT_THROW(assets.resolve("../CMakeCache.txt"), engine::AssetError);
}

}  // namespace
}  // namespace gemwood::testing
