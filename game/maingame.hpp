#pragma once
#include <cstdint>
#include <memory>

#include "engine/scenes.hpp"
#include "game/events.hpp"
#include "services/services.hpp"

namespace gemwood::game {

// "maingame": the one scene that holds the main menu, the runs, the pause and the results.
// Its rules' events go to the trace and then to `observer`, if one is given.
std::unique_ptr<engine::Scene> makeMainGame(engine::Context& ctx, services::Services& services,
                                            GameEvents::Listener observer = {});

// Starts a run from `seed` on a game scene that shows its menu, as a release of PLAY NOW
// would: how a replay of one run begins it. Nothing on any other scene, or once the menu's
// first run has begun.
void playFromMenu(engine::Scene& scene, std::uint32_t seed);

}  // namespace gemwood::game
