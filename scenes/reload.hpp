#pragma once
#include <memory>

#include "engine/scenes.hpp"

namespace gemwood::scenes {

// How long the reload scene shows nothing before it asks for the game scene.
inline constexpr std::int64_t kReloadDelayMs = 250;

// "gotomainmenu": an empty scene that asks for "maingame" after kReloadDelayMs, so that
// every return to the game builds it from scratch.
std::unique_ptr<engine::Scene> makeReloadScene(engine::Context& ctx);

}  // namespace gemwood::scenes
