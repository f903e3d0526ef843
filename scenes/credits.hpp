#pragma once
#include <memory>

#include "engine/scenes.hpp"

namespace gemwood::scenes {

// "creditsScreen": the credits picture over the whole screen; a touch that begins anywhere
// on it goes back to "optionsScreen".
std::unique_ptr<engine::Scene> makeCreditsScreen(engine::Context& ctx);

}  // namespace gemwood::scenes
