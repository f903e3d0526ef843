#pragma once

namespace engine {

// True in the web build: the game runs inside a browser's page, which owns the main loop,
// the console and the files' lasting store.
#ifdef __EMSCRIPTEN__
inline constexpr bool kInBrowser = true;
#else
inline constexpr bool kInBrowser = false;
#endif

}  // namespace engine
