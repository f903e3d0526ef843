#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "app/ad_networks.hpp"
#include "app/config.hpp"
#include "engine/context.hpp"
#include "engine/trace.hpp"
#include "services/services.hpp"

namespace gemwood::app {

// The game's advertising placements: a full-screen advertisement when the main menu is
// built and when the results appear, hidden by the menu's and the results' main buttons.
// Each request asks both networks: network B for a full-screen advertisement, which is
// held until hidden or replaced, and network A for an interstitial, which the game never
// hides. The sessions and the held advertisement live as long as the application.
class Advertising final : public services::AdPlacements, private InterstitialDelegate {
public:
    // `config` must outlive the advertising; the networks are its own.
    Advertising(engine::Trace& trace, const AppConfig& config, std::unique_ptr<InterstitialNetwork> interstitials,
                std::unique_ptr<FullscreenNetwork> fullscreen);
    Advertising(const Advertising&) = delete;
    Advertising& operator=(const Advertising&) = delete;

    // Opens network A's session (identity first, then the session), then network B's.
    void openSessions();
    // Hides any held advertisement, then, for "main" or "game", has network B create one
    // for that placement, holds it, asks network A for an interstitial and shows the held
    // one. Any other kind only hides.
    void showFullscreenAd(std::string_view kind) override;
    // Hides the held advertisement and forgets it; nothing when none is held.
    void hideFullscreenAd() override;
    // The network B advertisement created last and not hidden yet, or null.
    const FullscreenAd* currentFullscreenAd() const { return current_.get(); }

private:
    bool ask(InterstitialQuestion question, std::string_view location) override;
    void notify(InterstitialSubject subject, InterstitialNotice notice, std::string_view location) override;
    void hideHeld();
    AdConsole console() const { return AdConsole(config_.verbose); }
    void onFullscreenEvent(const std::string& kind, const FullscreenAdEvent& event);

    engine::Trace& trace_;
    const AppConfig& config_;
    std::unique_ptr<InterstitialNetwork> interstitials_;
    std::unique_ptr<FullscreenNetwork> fullscreen_;
    std::shared_ptr<FullscreenAd> current_;
    std::string currentKind_;
    // The kind of the latest request to network A, and of the interstitial on screen.
    std::string interstitialKind_, shownInterstitialKind_;
};

// The advertising over the game's own networks, or over switched-off networks (nothing is
// shown, every call is still traced) when `on` is false. Timers and cards belong to `app`.
std::unique_ptr<Advertising> makeAdvertising(engine::Context& app, const AppConfig& config, bool on);

}  // namespace gemwood::app
