// What the player must be able to read and see, measured on the rendered art: the points
// popups and the best score against every background they can cross, the frame's room for
// the best score, the bomb against the night path and the score plate's room for digits.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/hud.hpp"
#include "game/kinds.hpp"

namespace {

using engine::Color;
using gemwood::game::contrastRatio;

constexpr double kTextContrast = 4.5;  // the usual floor for text
constexpr std::array<const char*, 6> kBackdrops{"background-standard.png", "background_spook.png",
                                                "trees-left.png",          "trees-left_spook.png",
                                                "trees-right.png",         "trees-right_spook.png"};

// An image as straight RGBA pixels.
struct Picture {
    int w = 0, h = 0;
    std::vector<Color> px;
    const Color& at(int x, int y) const { return px[static_cast<std::size_t>(y * w + x)]; }
};

Picture load(const std::string& name) {
    const std::string path = std::string(GEMWOOD_ASSET_DIR) + "/" + name;
    const auto freeSurface = [](SDL_Surface* s) { SDL_FreeSurface(s); };
    const std::unique_ptr<SDL_Surface, decltype(freeSurface)> raw(IMG_Load(path.c_str()), freeSurface);
    Picture p;
    if (!raw) {
        ADD_FAILURE() << name << " does not load: " << IMG_GetError();
        return p;
    }
    const std::unique_ptr<SDL_Surface, decltype(freeSurface)> rgba(
        SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGBA32, 0), freeSurface);
    p.w = rgba->w;
    p.h = rgba->h;
    for (int y = 0; y < p.h; ++y) {
        const auto* row = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch;
        for (int x = 0; x < p.w; ++x) p.px.push_back(Color{row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]});
    }
    return p;
}

// `top` drawn over an opaque `bottom` with its own alpha.
Color over(Color top, Color bottom) {
    const double a = top.a / 255.0;
    const auto mix = [a](std::uint8_t t, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::lround(t * a + b * (1 - a)));
    };
    return Color{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), 255};
}

// The lowest contrast of `text` against its outline, wherever the outline falls on an opaque
// pixel of any backdrop, with the text's own contrast against the bare backdrop beside it.
struct Reading {
    double withOutline = 99, bare = 99;
};
Reading readingOn(Color text, const engine::TextOutline& outline) {
    Reading r;
    for (const char* name : kBackdrops) {
        const Picture p = load(name);
        for (const Color& c : p.px) {
            if (c.a < 255) continue;  // a tree strip's gaps show the floor, measured on its own
            r.withOutline = std::min(r.withOutline, contrastRatio(text, over(outline.color, c)));
            r.bare = std::min(r.bare, contrastRatio(text, c));
        }
    }
    return r;
}

TEST(Legibility, PointsPopupsKeepTheirVioletAndReadOnEveryBackground) {
    const Reading r = readingOn(gemwood::game::kPopupColor, gemwood::game::kPopupOutline);
    EXPECT_GE(r.withOutline, kTextContrast) << "bare, the popups' lowest contrast is " << r.bare;
    EXPECT_LT(r.bare, kTextContrast) << "the night path alone no longer needs the glow";
    EXPECT_GE(gemwood::game::kPopupOutline.width, 1.0);
}

TEST(Legibility, TheBestScoreReadsInEachOfItsColoursOnBothThemes) {
    // Black when the scene is built, each theme's colour during its runs, pink once a run
    // beats the best.
    std::vector<Color> colours{Color{0, 0, 0, 255}, Color{234, 63, 168, 255}};
    for (const auto& theme : gemwood::game::kThemes) colours.push_back(theme.bestLabel);
    for (const Color text : colours) {
        SCOPED_TRACE(std::to_string(text.r) + "," + std::to_string(text.g) + "," + std::to_string(text.b));
        const engine::TextOutline outline = gemwood::game::labelOutlineFor(text);
        EXPECT_GT(outline.width, 0);
        EXPECT_GE(readingOn(text, outline).withOutline, kTextContrast);
    }
}

TEST(Legibility, TheFrameLeavesTheBestScoreUncovered) {
    // The label's left edge is at x 25 and its centre at y 10; ten digits with their commas
    // reach about x 110 at half of a 30-unit font.
    const Picture frame = load("round-border.png");
    ASSERT_EQ(frame.w, 480);
    int covered = 0;
    for (int y = 0; y <= 19; ++y)
        for (int x = 24; x <= 112; ++x) covered += frame.at(x, y).a > 128;
    EXPECT_EQ(covered, 0) << "the frame draws over the best score's box";
    // ... and still frames the rest of the top edge.
    EXPECT_GT(frame.at(240, 3).a, 200);
}

TEST(Legibility, TheBombHasARimThatStandsOutOnTheNightPath) {
    // The night path's typical tone: the median of its pixels (the path spans x 95 to 385).
    const Picture floor = load("background_spook.png");
    std::vector<Color> path;
    for (int y = 0; y < floor.h; ++y)
        for (int x = 110; x <= 370; ++x) path.push_back(floor.at(x, y));
    const auto byLuminance = [](Color a, Color b) {
        return gemwood::game::relativeLuminance(a) < gemwood::game::relativeLuminance(b);
    };
    std::nth_element(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(path.size() / 2), path.end(), byLuminance);
    const Color typical = path[path.size() / 2];
    // Around the ball's edge (centre (16, 22), radius 12 in the 38-unit art; here at 2x),
    // count the directions in which some pixel of the bomb stands out from that tone.
    const Picture bomb = load("bomb@2x.png");
    constexpr int kDirections = 72;
    int standingOut = 0;
    for (int d = 0; d < kDirections; ++d) {
        const double angle = 2 * M_PI * d / kDirections;
        double best = 1;
        for (double r = 22; r <= 29; r += 0.5) {
            const int x = static_cast<int>(std::lround(32 + r * std::cos(angle)));
            const int y = static_cast<int>(std::lround(44 + r * std::sin(angle)));
            if (x < 0 || y < 0 || x >= bomb.w || y >= bomb.h) continue;
            best = std::max(best, contrastRatio(over(bomb.at(x, y), typical), typical));
        }
        standingOut += best >= kTextContrast;
    }
    // At least a third of the ball's outline is lit.
    EXPECT_GE(standingOut, kDirections / 3) << standingOut << " of " << kDirections << " directions";
}

TEST(Legibility, SevenDigitsFitOnTheScorePlateBesideItsGem) {
    using gemwood::game::ScoreCounter;
    const Picture plate = load("scorebg.png");
    ASSERT_EQ(plate.w, static_cast<int>(ScoreCounter::kPlateW));
    // The plate is drawn from x -2 of the counter; the digits end at its right margin.
    const double digitsLeft = ScoreCounter::kPlateW - ScoreCounter::kRightMargin - 7 * ScoreCounter::kCharW + 2;
    int gemRight = 0;
    for (int y = 0; y < plate.h; ++y)
        for (int x = 0; x < plate.w; ++x) {
            const Color c = plate.at(x, y);
            if (c.a > 200 && c.b > c.r + 60) gemRight = std::max(gemRight, x);  // the gem's blues
        }
    EXPECT_GT(gemRight, 0) << "no gem on the plate";
    EXPECT_LT(gemRight, digitsLeft) << "seven digits start at x " << digitsLeft;
    EXPECT_GE(digitsLeft, 0) << "seven digits run past the plate";
}

}  // namespace
