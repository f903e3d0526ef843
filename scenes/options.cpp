#include "scenes/options.hpp"

#include <array>
#include <memory>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "scenes/more_options.hpp"
#include "storage/catalog.hpp"
#include "services/scene_names.hpp"

namespace gemwood::scenes {
namespace {

using engine::Bounds;
using engine::Easing;
using engine::ImageButton;
using engine::Node;
using engine::RefPoint;
using engine::TouchEvent;
using engine::TouchPhase;

constexpr std::string_view kTapSound = "tapsound.caf";
constexpr std::int64_t kSlideInMs = 1000;
constexpr double kButtonW = 125, kButtonH = 42;
constexpr double kButtonStartY = 450;  // centre below the screen before the slide
constexpr double kScreenBottom = 320;

// The six texts the screen edits, in the order they are read on entry, and their files.
enum class Value { Character, Theme, Tilt, Difficulty, Sound, Music };
constexpr std::array<std::string_view, 6> kValueFiles{storage::kCharacterFile,  storage::kThemeFile,
                                                      storage::kTiltFile,       storage::kDifficultyFile,
                                                      storage::kSoundFile,      storage::kMusicFile};
// What leaving writes, in this order, when anything was changed.
constexpr std::array kSaveOrder{Value::Character, Value::Theme, Value::Tilt, Value::Music, Value::Sound, Value::Difficulty};

// What the screen holds before the files are read, and what replaces a "0" read on entry
// (written back at once; empty: "0" is a value of its own, or the text has no default).
struct ValueDefault {
    Value value;
    std::string_view initial;
    std::string_view unsetDefault;
};
constexpr std::array kValueDefaults{
    ValueDefault{Value::Character, "d", "d"}, ValueDefault{Value::Theme, "classic", "classic"},
    ValueDefault{Value::Tilt, "3", "3"},      ValueDefault{Value::Difficulty, "0", ""},
};

// The switches the mute zones flip.
enum class Mute { Music, Sound };

// One step of a selector's cycle: a value, the frame (from 1) that shows it, the value after it.
struct CycleStep {
    std::string_view value;
    int frame;
    std::string_view next;
};
constexpr std::array kThemeCycle{CycleStep{"classic", 1, "spook"}, CycleStep{"spook", 2, "classic"}};
constexpr std::array kCharacterCycle{CycleStep{"d", 1, "ms. d"}, CycleStep{"ms. d", 2, "purple moe"},
                                     CycleStep{"purple moe", 3, "green horn"}, CycleStep{"green horn", 4, "d"}};
constexpr std::array kTiltCycle{CycleStep{"1", 1, "2"}, CycleStep{"2", 2, "3"}, CycleStep{"3", 3, "4"},
                                CycleStep{"4", 4, "5"}, CycleStep{"5", 5, "1"}};
// Difficulty codes are "0" medium, "1" easy, "2" hard; the frames run easy, medium, hard.
constexpr std::array kDifficultyCycle{CycleStep{"0", 2, "2"}, CycleStep{"2", 3, "1"}, CycleStep{"1", 1, "0"}};

constexpr std::array<std::string_view, 2> kThemeFrames{"classic-theme.png", "spook-theme.png"};
constexpr std::array<std::string_view, 4> kCharacterFrames{"charselect-d.png", "charselect-msd.png",
                                                           "charselect-purplemoe.png", "charselect-greenhorn.png"};
constexpr std::array<std::string_view, 5> kTiltFrames{"tilt-option-1.png", "tilt-option-2.png", "tilt-option-3.png",
                                                      "tilt-option-4.png", "tilt-option-5.png"};
constexpr std::array<std::string_view, 3> kDifficultyFrames{"difficulty-easy.png", "difficulty-medium.png",
                                                            "difficulty-hard.png"};

struct SelectorSpec {
    Value value;
    std::string_view name;
    std::span<const std::string_view> frames;
    double w, h, x, y;  // size and centre
    std::span<const CycleStep> cycle;
    // What a value outside the cycle becomes; empty: it stays, and the sprite keeps frame 1.
    std::string_view fallback;
};
// In creation order, which is their drawing order.
constexpr std::array kSelectors{
    SelectorSpec{Value::Theme, "themeSelector", kThemeFrames, 60, 60, 240, 182, kThemeCycle, ""},
    SelectorSpec{Value::Character, "charSelector", kCharacterFrames, 52, 52, 110, 182, kCharacterCycle, ""},
    SelectorSpec{Value::Tilt, "tiltSelector", kTiltFrames, 78, 34, 369, 176, kTiltCycle, "3"},
    SelectorSpec{Value::Difficulty, "difficultySelector", kDifficultyFrames, 162, 30, 240, 305, kDifficultyCycle, ""},
};

// The switches: their texts, marks and touch zones (inclusive, screen coordinates), tested
// in this order. On an "iPad" the zones move with the taller layout.
struct MuteSpec {
    Mute mute;
    Value text;
    std::string_view markName;
    std::string_view focusId;
    double markX, markY;
    Bounds zone;
};
constexpr std::array kMutes{
    MuteSpec{Mute::Music, Value::Music, "musicMuteMark", "musicSwitch", 204, 259, Bounds{178, 233, 228, 283}},
    MuteSpec{Mute::Sound, Value::Sound, "soundMuteMark", "soundSwitch", 276, 259, Bounds{251, 233, 301, 283}},
};
constexpr double kMarkSize = 48;
constexpr double kIPadShiftX = 16, kIPadShiftY = 34;
constexpr std::string_view kIPadModel = "iPad";
constexpr double kMoreButtonX = 404, kMoreButtonY = 250;  // right of the sound switch, inside the board
constexpr int kAccelerometerHz = 73;

const CycleStep* stepOf(std::span<const CycleStep> cycle, std::string_view value) {
    for (const auto& step : cycle)
        if (step.value == value) return &step;
    return nullptr;
}

std::size_t index(Value v) { return static_cast<std::size_t>(v); }
std::size_t index(Mute m) { return static_cast<std::size_t>(m); }

class OptionsScreen final : public engine::Scene {
public:
    OptionsScreen(engine::Context& ctx, services::Services& services) : ctx_(ctx), values_(services.values) {
        tapSound_ = ctx.audio().loadSound(kTapSound);
        load();
        Node background = ctx.display().newImage(ctx.group(), "optionsBackground.png", 480, 320);
        background.setPosition(240, 160);
        background.setName("optionsBackground");
        buildButtons();
        buildSelectors();
        buildMuteMarks();
        buildMoreOptions(services.values, services.scores);
        ctx.setFocusBack([this] { return ctx_.focus().press(menuButton_.node()); });
        ctx.addTouchListener("onMuteTouch", [this](const TouchEvent& t) { onMuteTouch(t); });
    }

    void clean() override {
        ctx_.audio().stopAll();
        ctx_.audio().release(tapSound_);
        tapSound_ = 0;
    }

    engine::Json state() const override {
        return engine::Json{{"charChoice", text(Value::Character)},
                            {"themeChoice", text(Value::Theme)},
                            {"tiltChoice", text(Value::Tilt)},
                            {"difficultyCode", text(Value::Difficulty)},
                            {"soundsEnabled", switches_[index(Mute::Sound)].enabled},
                            {"soundText", text(Value::Sound)},
                            {"musicEnabled", switches_[index(Mute::Music)].enabled},
                            {"musicText", text(Value::Music)},
                            {"optionsChanged", optionsChanged_},
                            {"moreOptions", more_->state()}};
    }

private:
    struct Switch {
        bool enabled = false;
        Node mark;
    };

    std::string& text(Value v) { return texts_[index(v)]; }
    const std::string& text(Value v) const { return texts_[index(v)]; }

    void load() {
        for (const auto& row : kValueDefaults) text(row.value) = std::string(row.initial);
        switches_[index(Mute::Sound)].enabled = true;
        switches_[index(Mute::Music)].enabled = false;
        // Every file is read before any default is written.
        for (std::size_t i = 0; i < kValueFiles.size(); ++i) texts_[i] = values_.read(kValueFiles[i]);
        for (const auto& row : kValueDefaults) {
            if (row.unsetDefault.empty() || text(row.value) != storage::kDefaultValue) continue;
            text(row.value) = std::string(row.unsetDefault);
            values_.write(kValueFiles[index(row.value)], text(row.value));
        }
        // Sounds are on unless the file says "no"; music is on only when it says "yes".
        Switch& sound = switches_[index(Mute::Sound)];
        if (text(Value::Sound) == "yes") sound.enabled = true;
        else if (text(Value::Sound) == "no") sound.enabled = false;
        switches_[index(Mute::Music)].enabled = text(Value::Music) == "yes";
    }

    void buildButtons() {
        menuButton_ = makeButton("menubtn.png", "menubtn-over.png", "menuButton", 0, services::kReloadScene);
        creditsButton_ = makeButton("creditsbtn.png", "creditsbtn-over.png", "creditsButton", 480, services::kCreditsScene);
        // Both slide up together, held by their outer bottom corners.
        slideUp(menuButton_, RefPoint::BottomLeft, 0);
        slideUp(creditsButton_, RefPoint::BottomRight, 480);
    }

    ImageButton makeButton(std::string_view image, std::string_view pressed, std::string_view id, double centreX,
                           engine::SceneName leadsTo) {
        ImageButton b = ctx_.newImageButton(ctx_.group(), {image, pressed, kButtonW, kButtonH, id},
                                            [this, leadsTo](ImageButton self) { leave(self, leadsTo); });
        b.node().setPosition(centreX, kButtonStartY);
        b.node().hide();
        b.node().setName(id);
        return b;
    }

    void slideUp(ImageButton button, RefPoint corner, double edgeX) {
        Node node = button.node();
        node.setRef(corner);
        node.setX(edgeX);
        node.show();
        ctx_.tween(node, kSlideInMs, Easing::InOutExpo, {.y = kScreenBottom});
    }

    void buildSelectors() {
        for (std::size_t i = 0; i < kSelectors.size(); ++i) {
            const SelectorSpec& spec = kSelectors[i];
            std::string& value = text(spec.value);
            Node sprite = ctx_.display().newSprite(ctx_.group(), spec.frames, spec.w, spec.h);
            sprite.setPosition(spec.x, spec.y);
            sprite.setName(spec.name);
            // Not a change of the player's: it is written only if something else is changed.
            if (!spec.fallback.empty() && !stepOf(spec.cycle, value)) value = std::string(spec.fallback);
            if (const CycleStep* step = stepOf(spec.cycle, value)) sprite.setFrame(step->frame);
            sprite.setTouchListener([this, i](const TouchEvent& t) { return onSelectorTouch(i, t); });
            ctx_.addFocusable(spec.name, sprite, [this, i] { stepSelector(i); });
            selectors_[i] = sprite;
        }
    }

    void buildMuteMarks() {
        for (const auto& spec : kMutes) {
            Switch& s = switches_[index(spec.mute)];
            s.mark = ctx_.display().newImage(ctx_.group(), "red-mute.png", kMarkSize, kMarkSize);
            s.mark.setPosition(spec.markX, spec.markY);
            s.mark.setName(spec.markName);
            s.mark.setVisible(!s.enabled);
            // The mark shows only while muted: the focus goes round the switch's zone instead.
            const Bounds z = zoneOf(spec);
            Node zone = ctx_.display().newRect(ctx_.group(), z.left, z.top, z.right - z.left, z.bottom - z.top,
                                               engine::Color{0, 0, 0, 255});
            zone.setAlpha(0);
            ctx_.addFocusable(spec.focusId, zone, [this, &spec] { toggle(spec); });
        }
    }

    // The small MORE button in the board's free corner, right of the sound switch, opens the
    // second panel; the screen hands it the tilt readings that calibration takes.
    void buildMoreOptions(storage::ValueFiles& values, services::Scores& scores) {
        moreButton_ = ctx_.newImageButton(ctx_.group(), {"morebtn.png", "morebtn-over.png", 64, 30, "moreButton"},
                                          [this](ImageButton) {
                                              if (more_->isOpen()) return;
                                              playTap();
                                              more_->open(text(Value::Theme));
                                          });
        moreButton_.node().setPosition(kMoreButtonX, kMoreButtonY);
        moreButton_.node().setName("moreButton");
        more_ = std::make_unique<MoreOptions>(ctx_, values, scores, [this] { playTap(); });
        ctx_.setAccelerometerRate(kAccelerometerHz);
        ctx_.addTiltListener("onCalibrationTilt", [this](const engine::TiltEvent& e) { more_->onTilt(e.y); });
    }

    void playTap() {
        if (switches_[index(Mute::Sound)].enabled) ctx_.audio().play(tapSound_);
    }

    // The start of a touch acts and goes on to the screen's listener (a mute zone may lie
    // under a selector); its later phases stop here.
    bool onSelectorTouch(std::size_t i, const TouchEvent& t) {
        if (t.phase != TouchPhase::Began) return true;
        stepSelector(i);
        return false;
    }

    void stepSelector(std::size_t i) {
        playTap();
        const SelectorSpec& spec = kSelectors[i];
        std::string& value = text(spec.value);
        if (const CycleStep* step = stepOf(spec.cycle, value)) {
            value = std::string(step->next);
            if (const CycleStep* shown = stepOf(spec.cycle, value)) selectors_[i].setFrame(shown->frame);
            optionsChanged_ = true;
        }
    }

    void onMuteTouch(const TouchEvent& t) {
        if (t.phase != TouchPhase::Began || more_->isOpen()) return;
        for (const auto& spec : kMutes) {
            if (!zoneOf(spec).contains(t.x, t.y)) continue;
            toggle(spec);
            return;  // one switch per touch
        }
    }

    // A switch's touch zone, moved with the taller layout on an "iPad".
    Bounds zoneOf(const MuteSpec& spec) const {
        const Bounds z = spec.zone;
        if (ctx_.device().model() != kIPadModel) return z;
        return Bounds{z.left + kIPadShiftX, z.top + kIPadShiftY, z.right + kIPadShiftX, z.bottom + kIPadShiftY};
    }

    void toggle(const MuteSpec& spec) {
        Switch& s = switches_[index(spec.mute)];
        s.enabled = !s.enabled;
        text(spec.text) = s.enabled ? "yes" : "no";
        s.mark.setVisible(!s.enabled);
        optionsChanged_ = true;
    }

    void saveOptions() {
        ctx_.removeTouchListener("onMuteTouch");
        if (!optionsChanged_) return;
        for (Value v : kSaveOrder) values_.write(kValueFiles[index(v)], text(v));
    }

    void leave(ImageButton button, engine::SceneName scene) {
        if (!button.isActive()) return;
        button.setActive(false);
        playTap();
        saveOptions();
        ctx_.scenes().request(scene);
    }

    engine::Context& ctx_;
    storage::ValueFiles& values_;
    engine::AudioHandle tapSound_ = 0;
    std::array<std::string, kValueFiles.size()> texts_;  // by Value
    std::array<Switch, 2> switches_;                     // by Mute
    std::array<Node, kSelectors.size()> selectors_;
    ImageButton menuButton_, creditsButton_, moreButton_;
    std::unique_ptr<MoreOptions> more_;
    bool optionsChanged_ = false;
};

}  // namespace

std::unique_ptr<engine::Scene> makeOptionsScreen(engine::Context& ctx, services::Services& services) {
    return std::make_unique<OptionsScreen>(ctx, services);
}

}  // namespace gemwood::scenes
