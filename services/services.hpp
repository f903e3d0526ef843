#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// A run that ended in a game over, as the game hands it on.
struct FinishedRun {
    std::string record;                 // its record, as the scores service takes it
    std::optional<std::int64_t> daily;  // the daily run's number, when it was one
};

// Where the game's finished runs go: the application sends them to the scores service, or
// writes them out where a test asked.
class RunReports {
public:
    virtual ~RunReports() = default;
    virtual void runFinished(FinishedRun run) = 0;
};

// What the application shares with its scenes beyond the engine: the player's value files,
// the advertising placements and where finished runs go. All outlive every scene.
struct Services {
    storage::ValueFiles& values;
    AdPlacements& ads;
    RunReports& runs;
};

}  // namespace gemwood::services
