#pragma once
#include <memory>

#include "app/services.hpp"
#include "engine/scenes.hpp"

namespace gemwood::game {

// "maingame": the one scene that holds the main menu, the runs, the pause and the results.
std::unique_ptr<engine::Scene> makeMainGame(engine::Context& ctx, app::Services& services);

}  // namespace gemwood::game
