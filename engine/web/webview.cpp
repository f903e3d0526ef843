// The web popup in a browser: the page's own HTML frame laid over the canvas. The browser
// lays the page out, scrolls it under the finger and opens its links in a new tab.
#include "engine/webview.hpp"

#include <algorithm>

#include "engine/assets.hpp"
#include "engine/trace.hpp"
#include "engine/web/page.hpp"

#include <cstdio>

namespace engine {

struct WebView::Impl {
    const Assets& assets;
    Trace& trace;
    std::string file;
    Bounds rect;
    bool open = false, held = false, shown = true;
    Node cover;
    Bounds hole;  // the part of the frame the cover takes, relative to the frame; empty: none
};

WebView::WebView(Canvas&, const Assets& assets, Trace& trace, OpenUrl)
    : impl_(std::make_unique<Impl>(Impl{assets, trace, {}, {}, false, false, true, {}, {}})) {}

WebView::~WebView() { close(); }

void WebView::open(std::string_view file, const Bounds& rect) {
    close();
    Impl& m = *impl_;
    const std::optional<std::string> text = m.assets.readIfThere(file, "web popup");
    if (!text) return;
    m.rect = rect;
    m.file = file;
    m.open = true;
    m.shown = true;
    gemwood_popup_open(text->c_str(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    m.trace.emit("webview", Json{{"op", "open"}, {"file", m.file}, {"rect", {rect.left, rect.top, rect.right, rect.bottom}}});
}

void WebView::close() {
    Impl& m = *impl_;
    if (!m.open) return;
    m.open = false;
    m.cover = Node();
    m.hole = Bounds{};
    gemwood_popup_close();
    m.trace.emit("webview", [&] { return Json{{"op", "close"}, {"file", m.file}}; });
}

bool WebView::isOpen() const { return impl_->open; }
Bounds WebView::rect() const { return isOpen() ? impl_->rect : Bounds{}; }
// The browser scrolls the page in its own frame, out of the game's sight.
double WebView::scrollY() const { return 0; }
double WebView::maxScrollY() const { return 0; }

void WebView::hold(bool held) { impl_->held = held; }

// Touches and the wheel inside the frame go to the page itself, never to the canvas.
bool WebView::touch(const TouchEvent&, Time) { return false; }
bool WebView::wheel(double, double, double) { return false; }
void WebView::setCover(Node cover) { impl_->cover = cover; }
Node WebView::cover() const { return impl_->open && !impl_->held ? impl_->cover : Node(); }

// The page's frame lies over the canvas: where the cover overlaps it, the frame is cut away
// (for the eye and for the touch), so the cover shows and takes its touches as on the desktop.
void WebView::update() {
    Impl& m = *impl_;
    if (!m.open) return;
    Bounds hole;
    if (m.cover.shown()) {
        const Bounds c = m.cover.bounds();
        hole = Bounds{std::max(c.left, m.rect.left) - m.rect.left, std::max(c.top, m.rect.top) - m.rect.top,
                      std::min(c.right, m.rect.right) - m.rect.left, std::min(c.bottom, m.rect.bottom) - m.rect.top};
        if (hole.right <= hole.left || hole.bottom <= hole.top) hole = Bounds{};
    }
    if (hole.left == m.hole.left && hole.top == m.hole.top && hole.right == m.hole.right && hole.bottom == m.hole.bottom)
        return;
    m.hole = hole;
    gemwood_popup_hole(hole.left, hole.top, hole.right, hole.bottom);
}

// Called for every drawn frame: the frame shows with its scene and waits off screen with it.
void WebView::draw() {
    Impl& m = *impl_;
    if (!m.open || m.shown == !m.held) return;
    m.shown = !m.held;
    gemwood_popup_show(m.shown ? 1 : 0);
}

}  // namespace engine
