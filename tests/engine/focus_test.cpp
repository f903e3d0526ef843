// The focus that keys and a controller move: which widgets take part, overlays that keep it,
// widgets that hold a value, and the ways back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"

namespace gemwood::testing {
namespace {

using engine::KeyEvent;
using engine::Node;

// Presses `key` and returns the focused widget's id afterwards ("" when none).
std::string press(engine::Engine& e, std::string_view key) {
    e.focus().handleKey(KeyEvent{key, true});
    e.focus().handleKey(KeyEvent{key, false});
    e.focus().update(e.tick());
    const engine::Json d = e.focus().dump();
    return d.is_null() ? "" : std::string(d["id"]);
}

TEST(Focus, AnOpenOverlayKeepsTheFocusAndItsSliderTakesLeftAndRight) {
    std::vector<std::string> seen;
    std::vector<int> steps;
    std::vector<std::string> backs;
    runEngine(1, [&](engine::Engine& e) {
        auto& d = e.display();
        auto& app = e.app();
        const auto box = [&](Node parent, double x, double y) {
            Node n = d.newRect(parent, x, y, 40, 20, engine::Color{});
            return n;
        };
        app.addFocusable("left", box(d.stage(), 20, 100), [] {});
        app.addFocusable("right", box(d.stage(), 300, 100), [] {});
        Node hidden = box(d.stage(), 160, 100);
        hidden.hide();
        app.addFocusable("hidden", hidden, [] {});
        app.addFocusable("below", box(d.stage(), 160, 400), [] {});  // off the screen
        app.setFocusBack([&] {
            backs.push_back("screen");
            return true;
        });
        seen.push_back(press(e, "right"));  // shows the mark only
        seen.push_back(press(e, "right"));  // past the hidden one
        seen.push_back(press(e, "down"));   // nothing below on the screen
        seen.push_back(press(e, "tab"));    // wraps to the first

        Node panel = d.newGroup(d.stage());
        app.addFocusable("slider", box(panel, 160, 200), [] {}, [&](int step) { steps.push_back(step); });
        app.addFocusable("close", box(panel, 160, 250), [&, panel]() mutable { panel.hide(); });
        app.addFocusLayer(panel, [&] {
            backs.push_back("panel");
            return true;
        });
        seen.push_back(press(e, "up"));  // the panel holds the focus: it starts at its first
        press(e, "left");
        press(e, "right");
        seen.push_back(press(e, "tab"));
        press(e, "escape");
        press(e, "return");  // closes the panel
        seen.push_back(press(e, "up"));
        press(e, "pad_b");
    });
    const std::vector<std::string> expected{"left", "right", "right", "left", "slider", "close", "left"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(steps, (std::vector<int>{-1, 1}));
    EXPECT_EQ(backs, (std::vector<std::string>{"panel", "screen"}));
}

}  // namespace
}  // namespace gemwood::testing
