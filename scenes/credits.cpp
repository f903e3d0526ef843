#include "scenes/credits.hpp"

#include "services/scene_names.hpp"

namespace gemwood::scenes {
namespace {

class CreditsScreen final : public engine::Scene {
public:
    explicit CreditsScreen(engine::Context& ctx) {
        engine::Node picture = ctx.display().newImage(ctx.group(), "creditsbg.png", 480, 320);
        picture.setPosition(240, 160);
        picture.setName("creditsPicture");
        // It acts when the touch begins, and keeps every phase of every touch to itself.
        picture.setTouchListener([&ctx](const engine::TouchEvent& t) {
            if (t.phase == engine::TouchPhase::Began) ctx.scenes().request(services::kOptionsScene);
            return true;
        });
        // For keys and a controller the picture is one big button back to the options;
        // Escape or B go all the way back to the menu.
        ctx.addFocusable("creditsPicture", picture, [&ctx] { ctx.scenes().request(services::kOptionsScene); });
        ctx.setFocusBack([&ctx] {
            ctx.scenes().request(services::kReloadScene);
            return true;
        });
    }
};

}  // namespace

std::unique_ptr<engine::Scene> makeCreditsScreen(engine::Context& ctx) { return std::make_unique<CreditsScreen>(ctx); }

}  // namespace gemwood::scenes
