/*
 * The constructor does all the work: it hands the context a delayed callback, which captures only
 * the context and so never touches the scene object.
 */
#include "scenes/reload.hpp"

#include "services/scene_names.hpp"

namespace gemwood::scenes {
namespace {

class ReloadScene final : public engine::Scene {
public:
    explicit ReloadScene(engine::Context& ctx) {
        ctx.after(kReloadDelayMs, [&ctx] { ctx.scenes().request(services::kMainGameScene); });
    }
};

}  // namespace

std::unique_ptr<engine::Scene> makeReloadScene(engine::Context& ctx) { return std::make_unique<ReloadScene>(ctx); }

}  // namespace gemwood::scenes
