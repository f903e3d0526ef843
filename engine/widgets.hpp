#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/display.hpp"
#include "engine/focus.hpp"
#include "engine/input.hpp"
#include "engine/trace.hpp"

namespace engine {

class Widgets;

struct ImageButtonSpec {
    std::string_view defaultImage;
    std::string_view pressedImage;
    double w = 0, h = 0;
    std::string_view id;
};

// An image button: shows its pressed image while a touch that began on it is down, takes
// every phase of that touch (also while `isActive` is false) and reports a release when
// that touch ends inside its bounds; the later phases of a touch that began elsewhere (or
// in another scene) pass it by. Enter, Space or A on the focused button report a release
// too. `isActive` is true at creation; the game uses it to let one release through.
class ImageButton {
public:
    ImageButton() = default;
    ImageButton(Widgets* widgets, Node node) : widgets_(widgets), node_(node) {}

    Node node() const { return node_; }
    bool valid() const { return node_.valid(); }
    bool isActive() const;
    void setActive(bool active);
    std::string_view id() const;

private:
    Widgets* widgets_ = nullptr;
    Node node_;
};

// The colours of a framed board: a dark outline, a rim inside it, and the face.
struct BoardColors {
    Color outline, rim, face;
};
// A framed board in `parent` at (left, top, w, h) with corners of `radius`: the outline, a rim
// 2 inside it and the face 7 inside it. Returns the face.
Node newFramedBoard(Display& display, Node parent, double left, double top, double w, double h, double radius,
                    const BoardColors& colors);

// The answer of an alert: the action "clicked" with the button counted from 1, or
// "cancelled" when it was dismissed without a button.
struct AlertEvent {
    std::string_view action;
    int index = 0;
};

// Image buttons and the game's own alert, drawn in its window on the top level so that it
// behaves the same everywhere. The alert does not block: the answer arrives later.
class Widgets {
public:
    Widgets(Display& display, Focus& focus, Trace& trace) : display_(display), focus_(focus), trace_(trace) {}

    // A button in `parent`, in `owner`'s focus order.
    ImageButton newImageButton(Owner owner, Node parent, const ImageButtonSpec& spec,
                               std::function<void(ImageButton)> onRelease);

    // Shows an alert over everything; while it is open it takes every touch and every key:
    // the focus moves among its buttons, Escape or B dismiss it.
    void showAlert(std::string_view title, std::string_view message, const std::vector<std::string>& buttons,
                   std::function<void(const AlertEvent&)> onAnswer);
    bool alertOpen() const { return alert_.open; }
    // Answers the open alert with button `index` (from 1); false when none is open.
    bool answerAlert(int index);

    // Adds `isActive` to the dump entry of a button.
    void decorate(NodeId id, Json& out) const;

private:
    friend class ImageButton;
    struct ButtonState {
        std::string id;
        bool isActive = true;
    };
    struct AlertState {
        bool open = false;
        Node root;
        std::vector<Node> buttons;
        std::vector<Node> buttonFaces;
        int pressed = 0;
        std::function<void(const AlertEvent&)> onAnswer;
    };
    void closeAlert(const AlertEvent& event);
    bool alertTouch(const TouchEvent& touch);

    Display& display_;
    Focus& focus_;
    Trace& trace_;
    std::unordered_map<std::uint64_t, ButtonState> buttons_;
    AlertState alert_;
};

}  // namespace engine
