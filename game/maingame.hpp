#pragma once
#include <memory>

#include "engine/scenes.hpp"
#include "game/events.hpp"
#include "services/services.hpp"

namespace gemwood::game {

// "maingame": the one scene that holds the main menu, the runs, the pause and the results.
// Its rules' events go to the trace and then to `observer`, if one is given.
std::unique_ptr<engine::Scene> makeMainGame(engine::Context& ctx, services::Services& services,
                                            GameEvents::Listener observer = {});

}  // namespace gemwood::game
