#pragma once
#include <string_view>

#include "engine/trace.hpp"

namespace gemwood::app {

// The game's advertising placements: a full-screen advertisement when the main menu is
// built and when the results appear, hidden by the menu's and the results' main buttons.
// The networks behind them are opened once, at start-up.
class Advertising {
public:
    explicit Advertising(engine::Trace& trace) : trace_(trace) {}

    // Opens network A's session, then network B's.
    void openSessions();
    // Hides any held advertisement, then asks both networks for one of `kind` ("main", "game").
    void showFullscreenAd(std::string_view kind);
    // Hides the held advertisement, if any.
    void hideFullscreenAd();

private:
    engine::Trace& trace_;
};

}  // namespace gemwood::app
