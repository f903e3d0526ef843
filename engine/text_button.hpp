#pragma once
#include <functional>
#include <memory>
#include <string_view>

#include "engine/context.hpp"
#include "engine/display.hpp"

namespace engine {

// How a text button looks: its face, its label, and its face while held.
struct TextButtonLook {
    Color face, text, held;
    double textSize = 22;  // drawn at half scale
    double radius = 6;
    Color edge{0, 0, 0, 0};  // a rim round the face, where it has a colour
};

// A button drawn without art: a rounded face and a label. Held, it shows the look's `held`; a
// touch that began on it and ends inside it presses it, and so do Enter, Space or A when the
// focus is on it (it joins the focus order of its context's owner).
class TextButton {
public:
    TextButton() = default;
    // In `parent` at `rect`, known as `id` to the focus and the dump.
    TextButton(Context& ctx, Node parent, std::string_view id, std::string_view label, const Bounds& rect,
               const TextButtonLook& look, std::function<void()> onPress);

    bool valid() const { return state_ && state_->group.valid(); }
    Node group() const { return state_ ? state_->group : Node(); }
    Node face() const { return state_ ? state_->face : Node(); }
    Node label() const { return state_ ? state_->label : Node(); }
    // Another look (a tab that is chosen, a key that takes nothing).
    void setLook(const TextButtonLook& look);

private:
    struct State {
        Node group, edge, face, label;
        TextButtonLook look;
        std::function<void()> press;
    };
    std::shared_ptr<State> state_;
};

}  // namespace engine
