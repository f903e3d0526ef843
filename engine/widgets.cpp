/*
 * Builds image buttons, a modal alert and a layered board out of display nodes. A button is a
 * group holding two images; its state sits in a map keyed by the group's node id, and the handle
 * given to callers looks that state up on each call. Touch and focus input meet in one release
 * function for buttons and in answerAlert for alert choices, so both give the same trace and
 * callback. One alert is open at a time, and each way of ending it goes through closeAlert.
 */
#include "engine/widgets.hpp"

#include <algorithm>

#include "engine/canvas.hpp"

namespace engine {
namespace {

// Generation fills the high 32 bits and index the low ones: generation 2, index 5 gives
// 0x200000005. A handle with an older generation therefore misses the state of a newer node at the
// same index.
std::uint64_t keyOf(NodeId id) { return (std::uint64_t{id.generation} << 32) | id.index; }

// The alert's look: a light system-style dialog over a dimmed screen.
constexpr Color kDim{0, 0, 0, 110};
constexpr Color kDialog{244, 244, 247, 250};
constexpr Color kTitleColor{20, 20, 24, 255};
constexpr Color kMessageColor{60, 60, 67, 255};
constexpr Color kButtonFace{232, 232, 237, 255};
constexpr Color kButtonPressed{200, 200, 208, 255};
constexpr Color kButtonText{0, 106, 220, 255};
constexpr double kDialogW = 280;
constexpr double kPad = 14;
constexpr double kTitleSize = 16;
constexpr double kMessageSize = 13;
constexpr double kButtonH = 30;
constexpr double kButtonGap = 6;
constexpr double kButtonTextSize = 14;

// Greedy wrapping that breaks only at spaces. A word wider than `width` gets a line of its own and
// is not split; empty text gives no lines.
std::vector<std::string> wrap(Display& display, std::string_view text, double size, double width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t j = text.find(' ', i);
        const std::string_view word = text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
        i = j == std::string_view::npos ? text.size() : j + 1;
        const std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        double w = 0, h = 0;
        display.canvas().measureText(candidate, size, w, h);
        // Without the empty-line test, an overlong first word would push a blank line ahead of
        // itself.
        if (w > width && !line.empty()) {
            lines.push_back(line);
            line = std::string(word);
        } else {
            line = candidate;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

bool ImageButton::isActive() const {
    if (!widgets_) return false;
    auto it = widgets_->buttons_.find(keyOf(node_.id()));
    return it != widgets_->buttons_.end() && it->second.isActive;
}

// Stacks three rectangles under `parent`, outline first. For w = 100 the rim is 96 wide and the
// face 86. Only the face is returned; the other two are its siblings, not its children.
Node newFramedBoard(Display& display, Node parent, double left, double top, double w, double h, double radius,
                    const BoardColors& colors) {
    constexpr double kRimInset = 2, kFaceInset = 7;
    display.newRoundedRect(parent, left, top, w, h, radius, colors.outline);
    display.newRoundedRect(parent, left + kRimInset, top + kRimInset, w - 2 * kRimInset, h - 2 * kRimInset,
                           radius - kRimInset, colors.rim);
    return display.newRoundedRect(parent, left + kFaceInset, top + kFaceInset, w - 2 * kFaceInset, h - 2 * kFaceInset,
                                  radius - 6, colors.face);
}

// Only stores the flag: the touch and focus handlers below don't consult it, so a callback that
// cares must ask isActive().
void ImageButton::setActive(bool active) {
    if (!widgets_) return;
    auto it = widgets_->buttons_.find(keyOf(node_.id()));
    if (it != widgets_->buttons_.end()) it->second.isActive = active;
}

// The view points into the stored state; copy it if it must outlive the button's entry.
std::string_view ImageButton::id() const {
    if (!widgets_) return {};
    auto it = widgets_->buttons_.find(keyOf(node_.id()));
    return it == widgets_->buttons_.end() ? std::string_view{} : std::string_view(it->second.id);
}

ImageButton Widgets::newImageButton(Owner owner, Node parent, const ImageButtonSpec& spec,
                                    std::function<void(ImageButton)> onRelease) {
    Node group = display_.newGroup(parent);
    Node normal = display_.newImage(group, spec.defaultImage, spec.w, spec.h);
    Node pressed = display_.newImage(group, spec.pressedImage, spec.w, spec.h);
    pressed.hide();
    buttons_[keyOf(group.id())] = ButtonState{std::string(spec.id), true};
    ImageButton button(this, group);
    // Shared by the touch listener and the focus entry. The trace goes out before the callback, so
    // it precedes whatever the callback emits.
    auto release = std::make_shared<std::function<void()>>([this, button, onRelease = std::move(onRelease)] {
        trace_.emit("button", [&] { return Json{{"id", std::string(button.id())}}; });
        if (onRelease) onRelease(button);
    });
    // Whether the touch under way began on this button: only such a touch may release it.
    group.setTouchListener([this, button, normal, pressed, release, held = false](const TouchEvent& touch) mutable {
        const bool inside = button.node().bounds().contains(touch.x, touch.y);
        if (touch.phase == TouchPhase::Began) {
            held = true;
            display_.setFocus(button.node());
            normal.hide();
            pressed.show();
            return true;
        }
        if (!held) return false;  // the rest of a touch that began elsewhere
        if (touch.phase == TouchPhase::Moved) {
            // Sliding off shows the normal image and sliding back the pressed one; the press stays
            // held, and only where it ends decides.
            normal.setVisible(!inside);
            pressed.setVisible(inside);
            return true;
        }
        // The press is over and the normal look restored before the callback runs.
        held = false;
        normal.show();
        pressed.hide();
        if (inside) (*release)();
        return true;
    });
    focus_.add(owner, spec.id, group, [release] { (*release)(); });
    return button;
}

void Widgets::decorate(NodeId id, Json& out) const {
    auto it = buttons_.find(keyOf(id));
    if (it != buttons_.end()) out["isActive"] = it->second.isActive;
}

void Widgets::showAlert(std::string_view title, std::string_view message, const std::vector<std::string>& buttons,
                        std::function<void(const AlertEvent&)> onAnswer) {
    // The earlier alert's callback hears "cancelled" with index 0 before the new alert is traced
    // or built.
    if (alert_.open) closeAlert(AlertEvent{"cancelled", 0});
    trace_.emit("alert", [&] { return Json{{"title", title}, {"message", message}, {"buttons", buttons}}; });

    Node root = display_.newGroup(display_.topLevel());
    root.setName("alert");
    Node dim = display_.newRect(root, 0, 0, Display::kWidth, Display::kHeight, kDim);
    // The dim covers the whole screen and is the only node here with a touch listener; alertTouch
    // finds the button by bounds.
    dim.setTouchListener([this](const TouchEvent& t) { return alertTouch(t); });

    const double textW = kDialogW - 2 * kPad;
    const auto titleLines = wrap(display_, title, kTitleSize, textW);
    const auto messageLines = wrap(display_, message, kMessageSize, textW);
    const double lineH = kTitleSize * 1.2, msgH = kMessageSize * 1.25;
    const auto count = [](const auto& v) { return static_cast<double>(v.size()); };
    // One title line, two message lines and two buttons give 14 + 19.2 + (6 + 32.5) + 14 + 72 - 6
    // + 14 = 165.7.
    const double dialogH = kPad + count(titleLines) * lineH + (messageLines.empty() ? 0 : 6 + count(messageLines) * msgH) +
                           kPad + count(buttons) * (kButtonH + kButtonGap) - kButtonGap + kPad;
    const double left = (Display::kWidth - kDialogW) / 2;
    // A dialog too tall for the screen keeps its top at 4 and runs off the bottom.
    double top = std::max(4.0, (Display::kHeight - dialogH) / 2);
    display_.newRoundedRect(root, left, top, kDialogW, dialogH, 12, kDialog);

    double y = top + kPad + lineH / 2;
    for (const auto& l : titleLines) {
        Node t = display_.newText(root, l, kTitleSize, kTitleColor);
        t.setPosition(Display::kWidth / 2, y);
        y += lineH;
    }
    if (!messageLines.empty()) y += 6;
    for (const auto& l : messageLines) {
        Node t = display_.newText(root, l, kMessageSize, kMessageColor);
        // `y` is still the centre of a title-height line, so the smaller message line moves up by
        // 9.6 - 8.125 = 1.475.
        t.setPosition(Display::kWidth / 2, y - lineH / 2 + msgH / 2);
        y += msgH;
    }
    // From a line's centre to the first button's top edge: top + 85.7 in the example above.
    y = y - lineH / 2 + kPad;

    alert_ = AlertState{};
    alert_.open = true;
    alert_.root = root;
    alert_.onAnswer = std::move(onAnswer);
    focus_.addLayer(kAppOwner, root, [this] {
        closeAlert(AlertEvent{"cancelled", 0});
        return true;
    });
    for (const auto& label : buttons) {
        Node face = display_.newRoundedRect(root, left + kPad, y, kDialogW - 2 * kPad, kButtonH, 8, kButtonFace);
        // Taken before the face is pushed, so indices start at 1 and 0 can mean no button.
        focus_.add(kAppOwner, label, face, [this, index = static_cast<int>(alert_.buttonFaces.size()) + 1] {
            answerAlert(index);
        });
        Node text = display_.newText(root, label, kButtonTextSize, kButtonText);
        text.setPosition(Display::kWidth / 2, y + kButtonH / 2);
        alert_.buttonFaces.push_back(face);
        y += kButtonH + kButtonGap;
    }
}

bool Widgets::alertTouch(const TouchEvent& touch) {
    if (!alert_.open) return true;
    int over = 0;
    for (std::size_t i = 0; i < alert_.buttonFaces.size(); ++i)
        if (alert_.buttonFaces[i].bounds().contains(touch.x, touch.y)) over = static_cast<int>(i) + 1;
    // A press that begins off the buttons stores 0 and can't answer, even if it ends on one.
    if (touch.phase == TouchPhase::Began) alert_.pressed = over;
    const bool held = alert_.pressed != 0 && over == alert_.pressed && touch.phase != TouchPhase::Ended;
    for (std::size_t i = 0; i < alert_.buttonFaces.size(); ++i)
        alert_.buttonFaces[i].setColor(held && static_cast<int>(i) + 1 == over ? kButtonPressed : kButtonFace);
    if (touch.phase == TouchPhase::Ended) {
        // Copied and cleared first, because answering resets alert_ and may run a callback that
        // opens another alert.
        const int pressed = alert_.pressed;
        alert_.pressed = 0;
        if (pressed != 0 && over == pressed) answerAlert(pressed);
    }
    return true;
}

// Takes a 1-based index; returns false, changing nothing, when no alert is open or the index is
// out of range.
bool Widgets::answerAlert(int index) {
    if (!alert_.open || index < 1 || index > static_cast<int>(alert_.buttonFaces.size())) return false;
    closeAlert(AlertEvent{"clicked", index});
    return true;
}

void Widgets::closeAlert(const AlertEvent& event) {
    trace_.emit("alert_answer", [&] { return Json{{"button", event.index}, {"action", event.action}}; });
    alert_.root.remove();
    // The callback is moved out and the state reset before the call, so a callback may show a new
    // alert without cancelling this one again or having its own state wiped.
    auto onAnswer = std::move(alert_.onAnswer);
    alert_ = AlertState{};
    if (onAnswer) onAnswer(event);
}

}  // namespace engine
