#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/display.hpp"
#include "engine/time.hpp"

namespace engine {

class Assets;
class Canvas;

// The web popup: a local HTML page from the game's assets, laid out by an HTML engine and
// drawn over a screen rectangle on a transparent background, like a native page laid over
// the game. The engine draws it above the scene view and below the top level, and offers
// it the touches in the same order. One page at a time.
class WebView {
public:
    // Asks for an address to be opened in the system's browser.
    using OpenUrl = std::function<void(const std::string& url)>;

    // `canvas` and `assets` outlive the popup.
    WebView(Canvas& canvas, const Assets& assets, Trace& trace, OpenUrl openUrl);
    ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // Shows the asset `file` over `rect` (logical units), scrolled to the top, replacing a
    // page already open. A page that cannot be read or parsed leaves the popup closed, with
    // one console line: the player sees nothing.
    void open(std::string_view file, const Bounds& rect);
    // An object of the scene laid over the page (the help screen's button over its corner):
    // it is drawn above the page and takes the touches there. Forgotten when the page closes.
    void setCover(Node cover);
    Node cover() const;
    // Takes the page off the screen and frees its layout, fonts and text rasters; harmless
    // when nothing is open.
    void close();
    bool isOpen() const;

    // Where the page shows and how far it is scrolled, in logical units (0 when closed).
    Bounds rect() const;
    double scrollY() const;
    // How far the page can scroll: its height beyond the rectangle's, or 0.
    double maxScrollY() const;

    // The engine's side. A touch that begins inside the rectangle belongs to the popup
    // until it ends: a short press is a click, a longer move drags the page and a quick
    // release flings it. True when the popup took the touch.
    bool touch(const TouchEvent& touch, Time now);
    // A wheel turn of `notches` (positive: towards the top of the page) with the pointer at
    // (x, y); true when it scrolled the popup.
    bool wheel(double x, double y, double notches);
    // While held (a scene change keeps the page's scene off screen) the page is neither
    // drawn nor touched.
    void hold(bool held);
    // Carries a fling on by one tick; step 5 of a tick.
    void update();
    // Draws the page, clipped to its rectangle; nothing when closed.
    void draw();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
