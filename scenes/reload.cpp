#include "scenes/reload.hpp"

namespace gemwood::scenes {
namespace {

class ReloadScene final : public engine::Scene {
public:
    explicit ReloadScene(engine::Context& ctx) {
        ctx.after(kReloadDelayMs, [&ctx] { ctx.scenes().request("maingame"); });
    }
};

}  // namespace

std::unique_ptr<engine::Scene> makeReloadScene(engine::Context& ctx) { return std::make_unique<ReloadScene>(ctx); }

}  // namespace gemwood::scenes
