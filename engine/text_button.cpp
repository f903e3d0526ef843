/*
 * Builds a button from a rim, a face and a label in one group, and runs one callback for touch and
 * focus alike. Both listeners hold the shared State, not the TextButton, so they go on working
 * when the button object is moved or copied, and setLook's colours reach the next touch.
 */
#include "engine/text_button.hpp"

#include <string>

namespace engine {

TextButton::TextButton(Context& ctx, Node parent, std::string_view id, std::string_view label, const Bounds& rect,
                       const TextButtonLook& look, std::function<void()> onPress)
    : state_(std::make_shared<State>()) {
    Display& d = ctx.display();
    State& s = *state_;
    s.look = look;
    s.press = std::move(onPress);
    s.group = d.newGroup(parent);
    s.group.setName(id);
    constexpr double kEdge = 1.5;
    // The rim reaches 1.5 past the face on each side, so a face 37 wide gets a rim 40 wide; the
    // radius grows as much, to follow the corners.
    s.edge = d.newRoundedRect(s.group, rect.left - kEdge, rect.top - kEdge, rect.right - rect.left + 2 * kEdge,
                              rect.bottom - rect.top + 2 * kEdge, look.radius + kEdge, look.edge);
    s.face = d.newRoundedRect(s.group, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, look.radius, look.face);
    s.label = d.newText(s.group, label, look.textSize, look.text);
    s.label.setScale(0.5, 0.5);
    s.label.setPosition((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 - 1);
    s.label.setName(std::string(id) + ".label");
    s.group.setTouchListener([state = state_, held = false](const TouchEvent& t) mutable {
        const bool inside = state->face.bounds().contains(t.x, t.y);
        if (t.phase == TouchPhase::Began) held = true;
        if (!held) return false;  // the rest of a touch that began elsewhere
        // Dragging out shows the plain face again, dragging back in the held one.
        state->face.setColor(inside && t.phase != TouchPhase::Ended ? state->look.held : state->look.face);
        if (t.phase == TouchPhase::Ended) {
            held = false;
            if (inside && state->press) state->press();
        }
        return true;
    });
    ctx.addFocusable(id, s.face, [state = state_] {
        if (state->press) state->press();
    });
}

// Recolours the nodes there are; a new textSize or radius is stored but not drawn.
void TextButton::setLook(const TextButtonLook& look) {
    if (!state_) return;
    state_->look = look;
    state_->edge.setColor(look.edge);
    state_->face.setColor(look.face);
    state_->label.setColor(look.text);
}

}  // namespace engine
