#include "app/ads.hpp"

namespace gemwood::app {

// No network is reachable from a desktop build yet: the placements are traced, so that
// the game's calls can be checked, and nothing is shown.
void Advertising::openSessions() {
    trace_.emit("ad", engine::Json{{"network", "A"}, {"op", "session"}});
    trace_.emit("ad", engine::Json{{"network", "B"}, {"op", "session"}});
}

void Advertising::showFullscreenAd(std::string_view kind) {
    trace_.emit("ad_request", engine::Json{{"op", "show"}, {"kind", kind}});
}

void Advertising::hideFullscreenAd() { trace_.emit("ad_request", engine::Json{{"op", "hide"}}); }

}  // namespace gemwood::app
