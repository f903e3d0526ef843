#pragma once
#include <memory>

#include "engine/scenes.hpp"
#include "services/services.hpp"

namespace gemwood::game {

// "maingame": the one scene that holds the main menu, the runs, the pause and the results.
std::unique_ptr<engine::Scene> makeMainGame(engine::Context& ctx, services::Services& services);

}  // namespace gemwood::game
