#pragma once
#include <memory>

#include "engine/scenes.hpp"

namespace gemwood::scenes {

// "helpScreen": the help picture, the menu button slid in from below and "help.html" in the
// web popup. The menu button closes the popup and leads to "gotomainmenu".
std::unique_ptr<engine::Scene> makeHelpScreen(engine::Context& ctx);

}  // namespace gemwood::scenes
