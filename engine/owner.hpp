#pragma once
#include <cstdint>

namespace engine {

// Who made a timer, tween or listener. Everything a scene's code makes belongs to that
// scene and is dropped when the scene is discarded; the application's own things
// (alerts, advertising, effects on the top level) belong to kAppOwner and live on.
using Owner = std::uint32_t;
constexpr Owner kAppOwner = 0;

}  // namespace engine
