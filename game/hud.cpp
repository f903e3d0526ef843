/*
 * Draws the overlay of a run and animates its short-lived parts. Hud::build makes the nodes once
 * and leaves the passing ones hidden; later calls only change their text, colour, place, alpha and
 * visibility, and tweens on the context bring each flash, notice and popup back to hidden. A score
 * is stored, traced and then laid out over a fixed pool of digit sprites. ScoreCounter::create has
 * to run before Hud::build, which takes the counter's group into its own, zeroes the score and
 * shows the plate.
 */
#include "game/hud.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace gemwood::game {
namespace {

using engine::Color;
using engine::Easing;
using engine::Node;
using engine::RefPoint;

// Digit images of the counter, as the frames of every digit sprite: "0" to "9", then blank.
constexpr std::array<std::string_view, 11> kCharacterImages{
    "0.png", "1.png", "2.png", "3.png", "4.png", "5.png", "6.png", "7.png", "8.png", "9.png", "space.png"};
// Frames count from 1, so the digit 0 is frame 1 and the blank, last of the eleven images, is
// frame 11. Reordering the images breaks the arithmetic in ScoreCounter::update.
constexpr int kBlankFrame = 11;


constexpr double kHalf = 0.5;
constexpr Color kComboTextColor{213, 213, 213, 255};
constexpr Color kNoticeTextColor{116, 211, 246, 255};
constexpr Color kDifficultyColor{252, 255, 255, 255};
constexpr Color kDamageRed{172, 0, 0, 255};
constexpr Color kPickupWhite{255, 255, 255, 255};
constexpr double kBestLabelLeft = 25, kBestLabelY = 10;
constexpr double kNoticeTextLeft = 34;
// The banner hangs from its top-left corner and is 30 units tall, so at y -32 its lower edge sits
// at -2, just off the screen. The text is placed by its vertical centre, hence its own pair of
// heights.
constexpr double kNoticeInY = 0, kNoticeTextInY = 16, kNoticeOutY = -32, kNoticeTextOutY = -18;
constexpr std::int64_t kNoticeSlideMs = 1000, kNoticeHoldMs = 2000;
// Right of the 480-unit screen and above its top, so a parked popup is out of view even apart from
// being hidden.
constexpr double kPopupParkX = 500, kPopupParkY = -100;
constexpr std::int64_t kPopupMs = 500;

// The two pulses of each flash: start alpha and fade time.
struct Pulse {
    double alpha;
    std::int64_t fadeMs;
};
// The rows stand in the order of the Flash enum, which flashScreen uses as the index.
struct FlashKind {
    std::string_view name;  // the trace's
    std::array<Pulse, 2> pulses;
};
// By Flash.
constexpr std::array kFlashes{FlashKind{"damage", {Pulse{1.0, 200}, Pulse{0.65, 275}}},
                              FlashKind{"pickup", {Pulse{0.65, 200}, Pulse{0.65, 275}}}};

// Gentler flashes: a glow along the screen's edge at a third of the flash's alpha.
constexpr double kSoftFlashAlpha = 1.0 / 3.0;
constexpr std::array<std::string_view, 2> kEdgeGlows{"edgeglow-damage.png", "edgeglow-pickup.png"};

// Plays one pulse and, when its fade completes, calls itself for the next; the index past the last
// pulse hides the node and ends the chain. A damage flash thus lasts 200 + 275 = 475 ms. `ctx` and
// `kind` are held by reference across the tweens, so both must outlive the flash; the rows of
// kFlashes do, being static.
void runPulse(engine::Context& ctx, Node flash, const FlashKind& kind, std::size_t pulse, double alphaFactor) {
    if (pulse >= kind.pulses.size()) {
        flash.hide();
        return;
    }
    flash.setAlpha(kind.pulses[pulse].alpha * alphaFactor);
    flash.show();
    ctx.tween(flash, kind.pulses[pulse].fadeMs, Easing::Linear, {.alpha = 0.0},
              [&ctx, flash, &kind, pulse, alphaFactor] { runPulse(ctx, flash, kind, pulse + 1, alphaFactor); });
}

}  // namespace

// Undoes the sRGB curve of each channel, then weights the three by how bright they look. The
// weights add up to 1, so white gives 1. Alpha plays no part.
double relativeLuminance(Color color) {
    const auto linear = [](std::uint8_t channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.r) + 0.7152 * linear(color.g) + 0.0722 * linear(color.b);
}

// Taking the larger luminance on top makes the order of the arguments irrelevant. The 0.05 on both
// sides keeps black from dividing by zero and sets the upper limit: 1.05 / 0.05 = 21.
double contrastRatio(Color a, Color b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

engine::TextOutline labelOutlineFor(Color text) {
    constexpr Color kLight{255, 250, 240, 220}, kDark{0, 0, 0, 255};
    constexpr double kWidth = 1;  // logical units: a hairline at 1x, two pixels on a "@2x" screen
    // White text scores 21 against the dark ring and close to 1 against the light one, so it gets
    // the dark ring; black text gets the light one. A tie goes to light.
    return {contrastRatio(text, kLight) >= contrastRatio(text, kDark) ? kLight : kDark, kWidth};
}

// Since the scale is applied to the node, callers that align a label by its edge multiply width()
// by kHalf themselves.
Node halfScaleText(engine::Context& ctx, Node parent, std::string_view text, double size, Color color) {
    Node t = ctx.display().newText(parent, text, size, color);
    t.setScale(kHalf, kHalf);
    return t;
}

std::string formatThousands(std::string_view text) {
    std::string s(text);
    // Each pass puts one comma before the last three digits of the leading run of digits
    // (after an optional minus sign), until that run is shorter than four.
    for (;;) {
        const std::size_t start = (!s.empty() && s[0] == '-') ? 1 : 0;
        std::size_t end = start;
        while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
        // For "1234567" the first pass gives "1234,567"; the comma now ends the leading run at
        // four digits, the second pass gives "1,234,567", and the run of one digit stops the loop.
        // Text without leading digits, or empty, comes back unchanged.
        if (end - start < 4) return s;
        s.insert(end - 3, 1, ',');
    }
}

std::string formatThousands(std::int64_t value) { return formatThousands(std::to_string(value)); }

// Makes the whole digit pool up front, hidden; the plate also stays hidden until Hud::build shows
// it. The digits' group is made after the plate so that they are drawn over it.
void ScoreCounter::create(engine::Context& ctx, Node parent) {
    ctx_ = &ctx;
    group_ = ctx.display().newGroup(parent);
    group_.setName("scoreCounter");
    background_ = ctx.display().newImage(group_, "scorebg.png", kPlateW, kPlateH);
    background_.setPosition(kPlateW / 2 - 2, 20);
    background_.hide();
    digits_ = ctx.display().newGroup(group_);
    for (auto& digit : digitPool_) {
        digit = ctx.display().newSprite(digits_, kCharacterImages, kCharW, kCharH);
        digit.hide();
    }
}

void ScoreCounter::init(double x, double y) {
    group_.setPosition(x, y);
    setScore(0);
}

void ScoreCounter::setScore(std::int64_t score) {
    score_ = score;
    // ctx_ is null until create() has run, and then no score event is sent.
    if (ctx_) ctx_->trace().emit("score", [&] { return engine::Json{{"value", score}}; });
    update();
}

void ScoreCounter::update() {
    // Right-aligned from the plate's right margin, one 22-unit cell per character from the
    // last to the first; a long score simply grows past the plate's left edge.
    char text[24];
    // The longest 64-bit value takes 19 digits, a sign and the terminator, 21 bytes, so it fits
    // the buffer.
    const int length = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(score_));
    const double right = kPlateW - kRightMargin, centreY = kPlateH / 2;
    for (std::size_t i = 0; i < digitPool_.size(); ++i) {
        // A Node is a handle: the copy acts on the pooled sprite itself.
        Node digit = digitPool_[i];
        // Sprites beyond the text's length are hidden, which clears leftovers when the score gets
        // shorter, as on a reset from 1200 to 0.
        if (static_cast<int>(i) >= length) {
            digit.hide();
            continue;
        }
        const char c = text[length - 1 - static_cast<int>(i)];
        // A minus sign has no image and takes the blank frame.
        digit.setFrame(c >= '0' && c <= '9' ? c - '0' + 1 : kBlankFrame);
        // Sprites are placed by their centres, hence the half cell. For 305 the right margin is at
        // 190: the 5 goes to x 179, the 0 to 157 and the 3 to 135.
        digit.setPosition(right - kCharW / 2 - static_cast<double>(i) * kCharW, centreY);
        digit.show();
    }
}

void Hud::build(engine::Context& ctx, Node group, std::string_view difficultyText, std::int64_t bestScore,
                bool softFlashes) {
    auto& d = ctx.display();
    auto named = [](Node n, std::string_view name) {
        n.setName(name);
        return n;
    };
    gemPopup = named(d.newText(group, "", 15, kPopupColor), "gemPopup");
    starPopup = named(d.newText(group, "", 15, kPopupColor), "starPopup");
    for (Node popup : {gemPopup, starPopup}) {
        popup.setOutline(kPopupOutline);
        popup.setPosition(kPopupParkX, kPopupParkY);
        popup.setAlpha(0);
        popup.hide();
    }
    // Both variants cover the 480 by 320 screen, but the images are placed by their centre and the
    // rectangles by their corner. flashAlphaFactor keeps its default of 1 for the rectangles.
    if (softFlashes) {
        damageFlash = named(d.newImage(group, kEdgeGlows[0], 480, 320), "damageFlash");
        pickupFlash = named(d.newImage(group, kEdgeGlows[1], 480, 320), "pickupFlash");
        damageFlash.setPosition(240, 160);
        pickupFlash.setPosition(240, 160);
        flashAlphaFactor = kSoftFlashAlpha;
    } else {
        damageFlash = named(d.newRect(group, 0, 0, 480, 320, kDamageRed), "damageFlash");
        pickupFlash = named(d.newRect(group, 0, 0, 480, 320, kPickupWhite), "pickupFlash");
    }
    for (Node flash : {damageFlash, pickupFlash}) {
        flash.setAlpha(0);
        flash.hide();
    }
    bestLabel = named(halfScaleText(ctx, group, formatThousands(bestScore), 30, Color{0, 0, 0, 255}), "bestLabel");
    // Recording the value first lets setBestLabel below skip the text, already made, and only do
    // the scaling and placing.
    bestLabelValue = bestScore;
    setBestLabelColor(bestLabel.color());
    setBestLabel(bestScore);

    comboBox = named(d.newRoundedRect(group, 30, 31, 122, 28, 5, Color{0, 0, 0, 255}), "comboBox");
    comboBox.setAlpha(0.8);
    comboIcon = named(d.newImage(group, "comboicon.png", 18, 16), "comboIcon");
    comboIcon.setPosition(48, 45);
    comboText = named(halfScaleText(ctx, group, "Combo 2x", 28, kComboTextColor), "comboText");
    comboText.setPosition(103, 46);
    setComboPanelVisible(false);

    borderImage = named(d.newImage(group, "round-border.png", 480, 320), "borderImage");
    borderImage.setPosition(240, 160);
    difficultyLabel = named(halfScaleText(ctx, group, difficultyText, 32, kDifficultyColor), "difficultyLabel");
    // Sets the right edge at x 460 whatever the text: a label 120 wide is shown 60 wide and
    // centred at 430.
    difficultyLabel.setPosition(460 - difficultyLabel.width() * kHalf / 2, 310);

    noticeBanner = named(d.newImage(group, "notification-banner.png", 480, 30), "noticeBanner");
    noticeBanner.setRef(RefPoint::TopLeft);
    noticeBanner.setPosition(0, kNoticeOutY);
    noticeBanner.hide();
    noticeText = named(d.newText(group, " ", 13, kNoticeTextColor), "noticeText");
    noticeText.setRef(RefPoint::LeftCenter);
    noticeText.setPosition(kNoticeTextLeft, kNoticeTextOutY);
    noticeText.hide();

    // The counter's nodes already exist at this point; init() then places the group and draws a
    // single 0.
    scoreCounter.group().insertInto(group);
    scoreCounter.init(10, 272);
    scoreCounter.background().show();

    heartsBackground = named(d.newImage(group, "heartbg.png", 88, 42), "heartsBackground");
    heartsBackground.setPosition(430, 28);
    heart1 = named(d.newImage(group, "heart.png", 28, 28), "heart1");
    heart1.setPosition(414, 28);
    heart2 = named(d.newImage(group, "heart.png", 28, 28), "heart2");
    heart2.setPosition(448, 28);
}

void Hud::setBestLabelColor(Color color) {
    bestLabel.setColor(color);
    bestLabel.setOutline(labelOutlineFor(color));
}

void Hud::setComboPanelVisible(bool visible) {
    comboBox.setVisible(visible);
    comboIcon.setVisible(visible);
    comboText.setVisible(visible);
}

void Hud::setRunHudVisible(bool visible) {
    scoreCounter.group().setVisible(visible);
    heartsBackground.setVisible(visible);
    heart1.setVisible(visible);
    heart2.setVisible(visible);
}

void Hud::setBestLabel(std::int64_t value) {
    // Called every frame once a run beats the best: the text is only made when it changes.
    if (value != bestLabelValue) {
        bestLabel.setText(formatThousands(value));
        bestLabelValue = value;
    }
    bestLabel.setScale(kHalf, kHalf);
    // The centre moves with the width so that the left edge stays put: a text 100 wide is shown 50
    // wide and centred at x 50, starting at 25.
    bestLabel.setPosition(kBestLabelLeft + bestLabel.width() * kHalf / 2, kBestLabelY);
}

void Hud::showNotice(engine::Context& ctx, std::string_view text) {
    ctx.trace().emit("notice", [&] { return engine::Json{{"text", text}}; });
    // Nothing here cancels an earlier notice: its own timers still run and may cut this
    // one short, as the banner has always behaved.
    noticeText.setText(text);
    noticeText.setRef(RefPoint::LeftCenter);
    noticeText.setX(kNoticeTextLeft);
    noticeText.show();
    noticeBanner.setRef(RefPoint::TopLeft);
    // Only x is set here. The slide in starts from the y the banner has, which is the parked one
    // after build or after a completed notice.
    noticeBanner.setX(0);
    noticeBanner.show();
    // Above whatever came up since the HUD was made (the results' shade and plates).
    noticeBanner.toFront();
    noticeText.toFront();
    // The callbacks capture copies of the two handles, not the Hud, and run on after this method
    // returns.
    Node banner = noticeBanner, label = noticeText;
    // Banner and text slide in together for 1 s, but only the banner's tween starts the 2 s hold.
    // On the way out the text's tween hides both nodes, so the two slides must keep the same
    // duration or the banner would vanish early or linger. The whole notice takes 4 s.
    ctx.tween(banner, kNoticeSlideMs, Easing::InOutExpo, {.y = kNoticeInY}, [&ctx, banner, label] {
        ctx.after(kNoticeHoldMs, [&ctx, banner, label] {
            ctx.tween(label, kNoticeSlideMs, Easing::InOutExpo, {.y = kNoticeTextOutY}, [banner, label]() mutable {
                label.hide();
                Node(banner).hide();
            });
            ctx.tween(banner, kNoticeSlideMs, Easing::InOutExpo, {.y = kNoticeOutY});
        });
    });
    ctx.tween(label, kNoticeSlideMs, Easing::InOutExpo, {.y = kNoticeTextInY});
}

void Hud::flashScreen(engine::Context& ctx, Flash kind) {
    const FlashKind& flash = kFlashes[static_cast<std::size_t>(kind)];
    ctx.trace().emit("flash", [&] { return engine::Json{{"kind", flash.name}}; });
    runPulse(ctx, kind == Flash::Damage ? damageFlash : pickupFlash, flash, 0, flashAlphaFactor);
}

// The caller picks the node, so gem and star popups can be up at once, while a second popup on the
// same node moves it to the new place.
void Hud::showScorePopup(engine::Context& ctx, Node popup, std::string_view text, double x, double y) {
    ctx.trace().emit("popup", [&] { return engine::Json{{"text", text}, {"x", x}, {"y", y}}; });
    popup.setText(text);
    popup.setRef(RefPoint::Center);
    popup.setColor(kPopupColor);
    popup.setAlpha(1);
    popup.show();
    popup.setPosition(x, y - 30);
    // Rises 100 units in half a second: for y 200 it starts at 170 and ends at 70, fully faded,
    // before it is parked again.
    ctx.tween(popup, kPopupMs, Easing::Linear, {.y = y - 130, .alpha = 0.0}, [popup]() mutable {
        popup.setPosition(kPopupParkX, kPopupParkY);
        popup.setAlpha(0);
        popup.hide();
    });
}

}  // namespace gemwood::game
