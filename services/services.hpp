#pragma once
#include <string_view>

#include "services/scores.hpp"
#include "storage/value_files.hpp"

namespace gemwood::services {

// The advertising placements the scenes may ask for; the application's advertising serves
// them (and the tests may serve them with a recorder).
class AdPlacements {
public:
    virtual ~AdPlacements() = default;
    // Shows a full-screen advertisement for the placement "main" or "game"; any other kind
    // only hides the one held.
    virtual void showFullscreenAd(std::string_view kind) = 0;
    // Hides the held full-screen advertisement; nothing when none is held.
    virtual void hideFullscreenAd() = 0;
};

// What the application shares with its scenes beyond the engine: the player's value files,
// the advertising placements, the scores service and the files that the pictures made for the
// player are saved through (a replay's keep them in memory: it writes only what its command
// line asks for). All outlive every scene.
struct Services {
    storage::ValueFiles& values;
    AdPlacements& ads;
    Scores& scores;
    storage::FileLayer& pictures;
};

}  // namespace gemwood::services
