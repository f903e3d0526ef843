#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/context.hpp"

namespace gemwood::game {

// The decimal text of a number with a comma before every group of three digits of its
// leading run of digits, counted from the right: 1234567 -> "1,234,567", -3000 -> "-3,000".
std::string formatThousands(std::string_view text);
std::string formatThousands(std::int64_t value);

// Relative luminance of a colour, 0 (black) to 1 (white), as contrast is judged on screens.
double relativeLuminance(engine::Color color);
// How far apart two colours read, from 1 (the same) to 21 (black on white).
double contrastRatio(engine::Color a, engine::Color b);
// The thin ring that keeps a label readable on the day and the night path alike: light
// around dark text, dark around light text, whichever stands further from it.
engine::TextOutline labelOutlineFor(engine::Color text);

// Violet points rising from a collected object, ringed with a pale glow so that they read on
// the light day path and the dark night path alike.
inline constexpr engine::Color kPopupColor{66, 17, 148, 255};
inline constexpr engine::TextOutline kPopupOutline{{244, 236, 255, 235}, 1.5};

// A label as the game sets them: its text at twice `size`, shown at half scale (sharp on
// a "@2x" screen).
engine::Node halfScaleText(engine::Context& ctx, engine::Node parent, std::string_view text, double size,
                           engine::Color color);

// The run's score, drawn right-aligned from digit images on a wooden plate. The digit
// images are a fixed pool of sprites, one per position, so a redraw creates nothing.
class ScoreCounter {
public:
    static constexpr double kCharW = 22, kCharH = 32;
    static constexpr double kRightMargin = 10;
    // Wide enough for seven digits right of the plate's gem badge.
    static constexpr double kPlateW = 200, kPlateH = 42;
    static constexpr std::size_t kMaxDigits = 12;

    // Builds the counter's group (background hidden) inside `parent`.
    void create(engine::Context& ctx, engine::Node parent);
    // Moves the group's origin to (x, y) and sets the score to 0.
    void init(double x, double y);
    std::int64_t getScore() const { return score_; }
    // Stores the score and redraws the digits.
    void setScore(std::int64_t score);
    engine::Node group() const { return group_; }
    engine::Node background() const { return background_; }

private:
    void update();

    engine::Context* ctx_ = nullptr;
    engine::Node group_, background_, digits_;
    std::array<engine::Node, kMaxDigits> digitPool_{};
    std::int64_t score_ = 0;
};

// The screen's two flashes.
enum class Flash { Damage, Pickup };

// The heads-up display: the score, the best-score label, the combo panel, the notice
// banner, the hearts, the difficulty label, the frame, the flashes and the points popups.
struct Hud {
    ScoreCounter scoreCounter;
    engine::Node comboBox, comboIcon, comboText;
    engine::Node noticeBanner, noticeText;
    engine::Node borderImage, difficultyLabel;
    engine::Node heartsBackground, heart1, heart2;
    engine::Node damageFlash, pickupFlash;
    engine::Node bestLabel;
    engine::Node gemPopup, starPopup;
    std::int64_t bestLabelValue = -1;  // what bestLabel shows
    double flashAlphaFactor = 1;       // a third for the soft edge glows

    // Creates every object but the counter (made first of all by the scene) in drawing order;
    // the corner shows `difficultyText`. With `softFlashes` the two flashes are glows along
    // the edge at a third of their alpha.
    void build(engine::Context& ctx, engine::Node group, std::string_view difficultyText, std::int64_t bestScore,
               bool softFlashes = false);

    // The combo text, icon and box are shown and hidden together.
    void setComboPanelVisible(bool visible);
    // The counter, the hearts' plate and both hearts.
    void setRunHudVisible(bool visible);

    // The label shows `value` with separators, at half scale, its left edge at x 25.
    void setBestLabel(std::int64_t value);
    // The label's text colour, with the outline that keeps it readable in that colour.
    void setBestLabelColor(engine::Color color);
    // Slides `text` in on the banner, holds it two seconds and slides it out.
    void showNotice(engine::Context& ctx, std::string_view text);
    // The red flash of a hit, or the white one of a pickup.
    void flashScreen(engine::Context& ctx, Flash kind);
    // Lifts `text` from just above (x, y) while it fades out.
    void showScorePopup(engine::Context& ctx, engine::Node popup, std::string_view text, double x, double y);
};

}  // namespace gemwood::game
