#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/display.hpp"
#include "engine/input.hpp"
#include "engine/owner.hpp"
#include "engine/trace.hpp"

namespace engine {

// What a key or a controller button asks of the menus.
enum class NavKey { None, Up, Down, Left, Right, Next, Previous, Press, Back };
// "up", "down", "left", "right" (the arrows and a controller's d-pad), "pad_up" ... "pad_right"
// (its stick), "tab", "backtab" (Shift+Tab), "return", "space", "pad_a", "escape", "pad_b".
NavKey navKeyOf(std::string_view key);

// Keyboard and controller focus over the engine's widgets, the same on every screen. A scene
// or an overlay registers its focusable widgets in order (image buttons register themselves);
// the arrows move to the nearest widget in their direction, Tab and Shift+Tab along the order,
// Enter, Space or A press the focused one, Escape or B run the screen's way back. A widget
// takes part while it is shown and lies on the screen. The mark round the focused widget
// appears only once a key is used and goes at the next touch, so mouse players never see it.
class Focus {
public:
    using Press = std::function<void()>;
    // A step of -1 (left) or +1 (right) on a widget that holds a value (a slider).
    using Adjust = std::function<void(int step)>;
    // Runs the way back; false when there is none at the moment (the key goes on).
    using Back = std::function<bool()>;

    Focus(Display& display, Trace& trace);
    Focus(const Focus&) = delete;
    Focus& operator=(const Focus&) = delete;

    // `node` joins the order after every widget registered before it; `id` names it in the
    // trace and the dump. With `adjust`, left and right change its value instead of moving.
    void add(Owner owner, std::string_view id, Node node, Press press, Adjust adjust = {});
    // While `root` shows, the focus stays among the widgets inside it, and Escape or B run
    // `back` (an overlay over a screen: an alert, a board, a panel). The last one shown wins.
    void addLayer(Owner owner, Node root, Back back = {});
    // What Escape or B do on `owner`'s screen when no layer is open; the last one set wins.
    void setBack(Owner owner, Back back);
    // Makes `node` the focused widget (a screen's natural first choice); harmless if unknown.
    void focusOn(Node node);
    // Runs `node`'s press if it is registered and takes part now; false otherwise.
    bool press(Node node);
    // Drops everything `owner` registered (a discarded scene).
    void removeAll(Owner owner);

    // A key from the keyboard or a controller; true when the focus used it (an arrow with no
    // widget that way is not used).
    bool handleKey(const KeyEvent& key);
    // A touch began: the mark goes until the next key.
    void touched() { markWanted_ = false; }
    // Keeps the mark on its widget, which may be sliding; once a tick, before drawing.
    void update(std::int64_t tick);

    // The focused widget's node (invalid when none takes part).
    Node current() const;
    bool markShown() const { return markWanted_ && current().valid(); }
    // {"id": ...} of the focused widget while the mark shows; null otherwise.
    Json dump() const;

private:
    struct Entry {
        Owner owner;
        std::string id;
        Node node;
        Press press;
        Adjust adjust;
    };
    struct Layer {
        Owner owner;
        Node root;
        Back back;
    };
    struct BackEntry {
        Owner owner;
        Back back;
    };
    // Whether `node` and every group above it are shown and it lies on the screen.
    bool takesPart(Node node) const;
    bool inside(Node node, Node root) const;
    // The layer that holds the focus now, or null.
    const Layer* openLayer() const;
    // The indices of the widgets that take part now, in order.
    void collect();
    // The focused widget if it takes part, else the first that does; -1 when none.
    int settle();
    int nearest(int from, NavKey direction) const;
    void moveTo(int index);

    Display& display_;
    Trace& trace_;
    std::vector<Entry> entries_;
    std::vector<Layer> layers_;
    std::vector<BackEntry> backs_;
    std::vector<int> candidates_;  // scratch, room kept
    int current_ = -1;             // index into entries_
    bool markWanted_ = false;
    Node mark_;
    Node markRim_, markBand_, markGlint_;
};

}  // namespace engine
