#pragma once
#include <functional>

#include "engine/engine.hpp"

namespace gemwood::testing {

// Runs a headless engine in this process for `frames` ticks; `setup` runs in the start-up
// tick. The assets are the build's own.
inline void runEngine(std::int64_t frames, const std::function<void(engine::Engine&)>& setup,
                      const std::string& trace = "") {
    engine::RunOptions options;
    options.headless = true;
    options.frames = frames;
    options.trace = trace;
    engine::Engine e(std::move(options), engine::Assets({GEMWOOD_ASSET_DIR}));
    e.run(setup);
}

}  // namespace gemwood::testing
