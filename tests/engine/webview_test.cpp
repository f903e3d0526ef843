// The web popup on a real renderer: which links leave for the browser, how the page
// scrolls, and that it draws only inside its rectangle, and nothing once closed.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets.hpp"
#include "engine/canvas.hpp"
#include "engine/device.hpp"
#include "engine/webview.hpp"
#include "support/session.hpp"

namespace gemwood::testing {
namespace {

using engine::Bounds;
using engine::Time;
using engine::TouchEvent;
using engine::TouchPhase;

// Five links of one 18-unit line each, then a long paragraph that makes the page scroll;
// white text, so that every glyph shows on the black test screen.
constexpr std::string_view kLinksPage = R"html(<html><head><title>links</title></head>
<body style="margin:0; font-size:12px; line-height:18px; color:#fff">
<div><a href="https://example.org/a">web</a></div>
<div><a href="HTTP://example.org/b">plain</a></div>
<div><a href="file:///etc/passwd">file</a></div>
<div><a href="javascript:alert(1)">script</a></div>
<div><a href="other.html">relative</a></div>
<div style="height:400px">tall</div>
</body></html>)html";
// One line of text, well under the popup's 100 units of height, so this page leaves nothing to
// scroll.
constexpr std::string_view kShortPage = "<html><body><p>Just one line.</p></body></html>";

// The popup over (10, 20) to (210, 120) on a 960 x 640 software screen.
constexpr Bounds kRect{10, 20, 210, 120};

// GoogleTest builds a new fixture for each test, so the pages, the screen, the scroll position and
// the list of opened addresses start afresh every time.
class WebViewTest : public ::testing::Test {
protected:
    // The temporary directory and the project's assets are both given as roots; the test pages are
    // written to the first one before any test opens them.
    WebViewTest() : assets_({dir_.path(), GEMWOOD_ASSET_DIR}) {
        dir_.write("links.html", kLinksPage);
        dir_.write("short.html", kShortPage);
        // 32 bits per pixel lets paint() read the surface as an array of Uint32.
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 960, 640, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        canvas_ = std::make_unique<engine::Canvas>(renderer_, assets_);
        // The callback only records the address in opened_, so no browser starts and a test can
        // compare what would have been opened, in order.
        view_ = std::make_unique<engine::WebView>(*canvas_, assets_, trace_,
                                                  [this](const std::string& url) { opened_.push_back(url); });
    }
    ~WebViewTest() override {
        // Teardown runs from user to used: the view holds the canvas, the canvas the renderer, and
        // the renderer draws into the surface. The two smart pointers are reset by hand because
        // members are destroyed only after this body, when the renderer and surface are already
        // gone.
        view_.reset();
        canvas_.reset();
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }

    // A press and release at one point of the screen, in tick `tick`.
    void click(double x, double y, std::int64_t tick = 0) {
        // The release comes one tick after the press at the same point, so nothing moves in
        // between and the touch counts as a click, not a drag.
        view_->touch(TouchEvent{TouchPhase::Began, x, y}, Time::ofTick(tick));
        view_->touch(TouchEvent{TouchPhase::Ended, x, y}, Time::ofTick(tick + 1));
    }
    // Points of the screen the popup painted, inside and outside its rectangle.
    struct Painted {
        int inside = 0, outside = 0;
    };
    Painted paint() {
        // Everything starts black, so any pixel that is not black afterwards was painted by the
        // popup.
        canvas_->clear(engine::Color{0, 0, 0, 255});
        view_->draw();
        Painted p;
        const auto* pixels = static_cast<const Uint32*>(surface_->pixels);
        for (int y = 0; y < 640; ++y)
            for (int x = 0; x < 960; ++x) {
                // The pitch is in bytes, so dividing it by 4 gives the row length in pixels. The
                // mask drops the alpha byte, which is set even on untouched black pixels.
                if ((pixels[y * surface_->pitch / 4 + x] & 0xFFFFFF) == 0) continue;
                // The screen has two pixels per unit: pixel (20, 40) is the point (10, 20), the
                // top left corner of kRect.
                const bool in = kRect.contains(x / 2.0, y / 2.0);
                (in ? p.inside : p.outside) += 1;
            }
        return p;
    }

    // Must stay above assets_: members are initialised in declaration order, and assets_ takes the
    // path of this directory.
    TempDir dir_;
    engine::Assets assets_;
    engine::Trace trace_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<engine::Canvas> canvas_;
    std::unique_ptr<engine::WebView> view_;
    std::vector<std::string> opened_;
};

TEST(WebViewLinks, OnlyWebAddressesGoToTheBrowser) {
    struct Case {
        std::string_view url;
        bool opens;
    };
    // An address opens only with http or https, in either case, then "://" and something after it.
    // A space or control character anywhere refuses it, as does a leading space, and "--help" must
    // not pass for an address.
    const Case cases[] = {{"http://example.org/", true},  {"https://example.org/x?y=1", true},
                          {"HTTPS://EXAMPLE.ORG", true},  {"file:///etc/passwd", false},
                          {"javascript:alert(1)", false}, {"mailto:someone@example.org", false},
                          {"help.html", false},           {"#top", false},
                          {"http:example.org", false},    {"httpx://example.org", false},
                          {" https://example.org", false}, {"", false},
                          {"https://", false},            {"https://example.org/a b", false},
                          {"https://example.org/\x1b[2J", false}, {"--help", false}};
    for (const auto& c : cases) EXPECT_EQ(engine::opensInBrowser(c.url), c.opens) << c.url;
}

TEST_F(WebViewTest, AClickOnALinkOpensOnlyWebAddresses) {
    view_->open("links.html", kRect);
    ASSERT_TRUE(view_->isOpen());
    // Aims at the middle of each 18-unit line: y is 29, 47, 65, 83 and 101, all above the bottom
    // edge at 120. A click takes two ticks, hence 2 * line.
    for (int line = 0; line < 5; ++line) click(kRect.left + 4, kRect.top + 9 + 18 * line, 2 * line);
    // The addresses arrive as the page spells them, with the capitals of HTTP kept.
    EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.org/a", "HTTP://example.org/b"}));

    // A press that turns into a drag scrolls the page and follows no link.
    opened_.clear();
    // The finger goes from y 29 to 22 and the page follows by 7, so the release is still over the
    // first link. Only the drag itself can keep that link from opening.
    view_->touch(TouchEvent{TouchPhase::Began, kRect.left + 4, kRect.top + 9}, Time::ofTick(20));
    view_->touch(TouchEvent{TouchPhase::Moved, kRect.left + 4, kRect.top + 2}, Time::ofTick(30));
    view_->touch(TouchEvent{TouchPhase::Ended, kRect.left + 4, kRect.top + 2}, Time::ofTick(40));
    EXPECT_TRUE(opened_.empty());
    EXPECT_DOUBLE_EQ(view_->scrollY(), 7);

    // Scrolled by 18, the first line shown is the second link.
    view_->wheel(kRect.left + 1, kRect.top + 1, 1);  // back to the top
    view_->touch(TouchEvent{TouchPhase::Began, kRect.left + 100, kRect.top + 50}, Time::ofTick(50));
    view_->touch(TouchEvent{TouchPhase::Moved, kRect.left + 100, kRect.top + 32}, Time::ofTick(60));
    view_->touch(TouchEvent{TouchPhase::Ended, kRect.left + 100, kRect.top + 32}, Time::ofTick(70));
    ASSERT_DOUBLE_EQ(view_->scrollY(), 18);
    // Screen y 29 is 9 units into the popup; with 18 scrolled away that is 27 on the page, inside
    // the second line (18 to 36).
    click(kRect.left + 4, kRect.top + 9, 80);
    EXPECT_EQ(opened_, (std::vector<std::string>{"HTTP://example.org/b"}));
}

TEST_F(WebViewTest, TouchesBelongToThePopupOnlyWhenTheyBeginInsideIt) {
    view_->open("links.html", kRect);
    // Inclusive edges, like every zone of the game.
    EXPECT_TRUE(view_->touch(TouchEvent{TouchPhase::Began, kRect.right, kRect.bottom}, Time::ofTick(0)));
    EXPECT_TRUE(view_->touch(TouchEvent{TouchPhase::Moved, 400, 300}, Time::ofTick(1)));  // followed outside
    EXPECT_TRUE(view_->touch(TouchEvent{TouchPhase::Ended, 400, 300}, Time::ofTick(2)));
    // Half a unit past the right edge is already outside, and the release of a press that was
    // refused is refused as well.
    EXPECT_FALSE(view_->touch(TouchEvent{TouchPhase::Began, kRect.right + 0.5, 60}, Time::ofTick(3)));
    EXPECT_FALSE(view_->touch(TouchEvent{TouchPhase::Ended, kRect.right + 0.5, 60}, Time::ofTick(4)));
    view_->close();
    // This point lies inside kRect, so only the closed state can turn the touch away.
    EXPECT_FALSE(view_->touch(TouchEvent{TouchPhase::Began, 50, 50}, Time::ofTick(5)));
}

TEST_F(WebViewTest, WheelDragAndFlingScrollWithinThePage) {
    view_->open("links.html", kRect);
    const double max = view_->maxScrollY();
    // The page is 90 units of links plus the 400-unit block, 490 in all; less the 100 units the
    // popup shows, 390 remain to scroll.
    EXPECT_DOUBLE_EQ(max, 5 * 18 + 400 - 100);

    EXPECT_FALSE(view_->wheel(kRect.right + 1, 50, -1)) << "the pointer is outside";
    EXPECT_TRUE(view_->wheel(50, 50, -1));
    // One wheel step moves the page 40 units, and a negative step moves it down.
    EXPECT_DOUBLE_EQ(view_->scrollY(), 40);
    // A hundred steps would be 4000 units, far past either end, so these two calls check the
    // clamping at 390 and at 0.
    view_->wheel(50, 50, -100);
    EXPECT_DOUBLE_EQ(view_->scrollY(), max);
    view_->wheel(50, 50, 100);
    EXPECT_DOUBLE_EQ(view_->scrollY(), 0);

    // A quick upward swipe goes on after the release, slows down and stops.
    view_->touch(TouchEvent{TouchPhase::Began, 100, 110}, Time::ofTick(0));
    view_->touch(TouchEvent{TouchPhase::Moved, 100, 90}, Time::ofTick(1));
    view_->touch(TouchEvent{TouchPhase::Moved, 100, 70}, Time::ofTick(2));
    // The release falls in the same tick as the last move, so the finger has not paused and the
    // swipe keeps its speed of 20 units a tick.
    view_->touch(TouchEvent{TouchPhase::Ended, 100, 70}, Time::ofTick(2));
    // The drag alone accounts for these 40 units, from 110 to 70; the glide advances only in
    // update().
    EXPECT_DOUBLE_EQ(view_->scrollY(), 40);
    double last = view_->scrollY();
    int moving = 0;
    for (int tick = 0; tick < 200; ++tick) {
        view_->update();
        // Counts the updates that moved the page: more than 10 shows that it glides on, fewer than
        // 200 that it came to rest within the loop.
        if (view_->scrollY() > last) ++moving;
        EXPECT_GE(view_->scrollY(), last);
        last = view_->scrollY();
    }
    EXPECT_GT(moving, 10);
    EXPECT_LT(moving, 200);
    EXPECT_LE(last, max);

    // A page that fits does not move.
    view_->open("short.html", kRect);
    EXPECT_DOUBLE_EQ(view_->scrollY(), 0);
    // The pointer is inside, yet the wheel is not taken, because there is nowhere to scroll.
    EXPECT_FALSE(view_->wheel(50, 50, -1));
    view_->touch(TouchEvent{TouchPhase::Began, 100, 110}, Time::ofTick(300));
    view_->touch(TouchEvent{TouchPhase::Moved, 100, 30}, Time::ofTick(301));
    view_->touch(TouchEvent{TouchPhase::Ended, 100, 30}, Time::ofTick(301));
    EXPECT_DOUBLE_EQ(view_->scrollY(), 0);
}

TEST_F(WebViewTest, DrawsOnlyInsideItsRectangleAndNothingOnceClosed) {
    view_->open("links.html", kRect);
    const Painted open = paint();
    EXPECT_GT(open.inside, 200) << "the link texts";
    EXPECT_EQ(open.outside, 0) << "the tall page is clipped";
    view_->close();
    EXPECT_FALSE(view_->isOpen());
    const Painted closed = paint();
    EXPECT_EQ(closed.inside + closed.outside, 0);

    // A page that is not there leaves the popup closed.
    view_->open("missing.html", kRect);
    EXPECT_FALSE(view_->isOpen());
}

TEST_F(WebViewTest, APageNestedTooDeeplyOrTooLargeIsShownCutShort) {
    // White text again, as paint() cannot tell black text from the background. None of the 20,000
    // list levels is closed.
    std::string nested = "<html><body style=\"color:#fff\"><p>Top of the page.</p>";
    for (int i = 0; i < 20'000; ++i) nested += "<ul><li>";
    nested += "deep</body></html>";
    dir_.write("nested.html", nested);
    std::string huge = "<html><body style=\"color:#fff\"><p>Top of the page.</p>";
    while (huge.size() < 1024 * 1024) huge += "<p>more of the same</p>";
    dir_.write("huge.html", huge + "</body></html>");
    for (const char* page : {"nested.html", "huge.html"}) {
        SCOPED_TRACE(page);
        ::testing::internal::CaptureStdout();
        view_->open(page, kRect);
        // The notice is printed while open() runs, so the capture surrounds just that call.
        // Reading the captured text also ends the capture, which the next round needs before it
        // can start its own.
        EXPECT_NE(::testing::internal::GetCapturedStdout().find("cut short"), std::string::npos);
        ASSERT_TRUE(view_->isOpen());
        EXPECT_GT(paint().inside, 100) << "the top of the page shows";
        view_->close();
    }
    // A page of ours is shown whole, with no such line.
    ::testing::internal::CaptureStdout();
    view_->open("links.html", kRect);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace gemwood::testing
