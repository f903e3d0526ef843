#include "scenes/help.hpp"

#include "services/scene_names.hpp"

namespace gemwood::scenes {
namespace {

constexpr std::string_view kHelpPage = "help.html";
// Where the page shows: its rectangle's top-left corner, lower on an "iPad", and its size.
constexpr double kHelpPageLeft = 58, kHelpPageTop = 73, kHelpPageTopIPad = 107;
constexpr double kHelpPageW = 389, kHelpPageH = 223;
constexpr std::int64_t kSlideInMs = 1000;
constexpr double kButtonStartY = 450;  // below the screen before the slide
constexpr double kKeyScrollNotches = 2;  // a wheel's notches for one press of up or down

class HelpScreen final : public engine::Scene {
public:
    explicit HelpScreen(engine::Context& ctx) {
        engine::Node picture = ctx.display().newImage(ctx.group(), "helpScreen.png", 480, 320);
        picture.setPosition(240, 160);
        picture.setName("helpPicture");

        // No guard against a second release: the scene manager ignores a request made
        // while the first change is still under way.
        engine::ImageButton menu = ctx.newImageButton(ctx.group(), {"menubtn.png", "menubtn-over.png", 125, 42, "menuButton"},
                                                      [&ctx](engine::ImageButton) {
                                                          ctx.webView().close();
                                                          ctx.scenes().request(services::kReloadScene);
                                                      });
        engine::Node node = menu.node();
        node.setName("menuButton");
        node.hide();
        node.setRef(engine::RefPoint::BottomLeft);
        node.setPosition(0, kButtonStartY);
        node.show();
        node.setX(0);
        ctx.tween(node, kSlideInMs, engine::Easing::InOutExpo, {.y = 320.0});
        ctx.setFocusBack([&ctx, node] { return ctx.focus().press(node); });

        const double top = ctx.device().model() == "iPad" ? kHelpPageTopIPad : kHelpPageTop;
        ctx.webView().open(kHelpPage, {kHelpPageLeft, top, kHelpPageLeft + kHelpPageW, top + kHelpPageH});
        // The button lies over the page's lower left corner: it is drawn there and takes the touch.
        ctx.webView().setCover(node);
        // The menu button is the screen's only widget: the up and down keys scroll the page.
        ctx.addKeyListener("onPageKey", [&ctx](const engine::KeyEvent& k) {
            if (!k.down) return;
            const double notches = k.key == "up" || k.key == "pad_up" ? 1 : k.key == "down" || k.key == "pad_down" ? -1 : 0;
            const engine::Bounds r = ctx.webView().rect();
            if (notches != 0) ctx.webView().wheel((r.left + r.right) / 2, (r.top + r.bottom) / 2, notches * kKeyScrollNotches);
        });
    }
};

}  // namespace

std::unique_ptr<engine::Scene> makeHelpScreen(engine::Context& ctx) { return std::make_unique<HelpScreen>(ctx); }

}  // namespace gemwood::scenes
