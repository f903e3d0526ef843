#pragma once
#include <memory>

#include "engine/scenes.hpp"
#include "services/services.hpp"

namespace gemwood::scenes {

// "optionsScreen": the character, theme, tilt sensitivity and difficulty selectors and the
// music and sound switches, read from the value files when it is built and written back,
// all six together, when it is left after any change. Its menu button leads to
// "gotomainmenu", its credits button to "creditsScreen"; `clean` stops all audio.
std::unique_ptr<engine::Scene> makeOptionsScreen(engine::Context& ctx, services::Services& services);

}  // namespace gemwood::scenes
