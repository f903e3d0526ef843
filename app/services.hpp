#pragma once
#include "app/ads.hpp"
#include "app/config.hpp"
#include "storage/value_files.hpp"

namespace gemwood::app {

// What the application shares with its scenes beyond the engine: the player's value files,
// the advertising placements and the application's settings.
struct Services {
    storage::ValueFiles& values;
    Advertising& ads;
    const AppConfig& config;
};

}  // namespace gemwood::app
