#pragma once
#include "engine/scenes.hpp"

namespace gemwood::services {

// Every scene the game registers, by the name the scene manager and the trace know it by.
inline constexpr engine::SceneName kMainGameScene{"maingame"};
inline constexpr engine::SceneName kReloadScene{"gotomainmenu"};
inline constexpr engine::SceneName kOptionsScene{"optionsScreen"};
inline constexpr engine::SceneName kHelpScene{"helpScreen"};
inline constexpr engine::SceneName kCreditsScene{"creditsScreen"};

}  // namespace gemwood::services
