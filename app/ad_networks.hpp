#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/config.hpp"
#include "engine/context.hpp"

namespace gemwood::app {

// ---- Network A: interstitials, and a delegate it consults ----

// The questions network A asks its delegate before it acts.
enum class InterstitialQuestion {
    RequestInterstitial,         // may an interstitial be requested (for a location)
    DisplayInterstitial,         // may an interstitial be displayed (for a location)
    RequestInFirstSession,       // may interstitials be requested in the application's first session
    DisplayMoreAppsLoadingView,  // may the loading view of the more-applications page be shown
    RequestMoreApps,             // may the more-applications page be requested
    DisplayMoreApps,             // may the more-applications page be displayed
};

// What network A reports about an interstitial or about the more-applications page.
enum class InterstitialSubject { Interstitial, MoreApps };
enum class InterstitialNotice { Cached, FailedToLoad, Dismissed, Closed, Clicked, Shown };

// The answers and notifications network A consults; every call comes on the event thread.
class InterstitialDelegate {
public:
    virtual ~InterstitialDelegate() = default;
    // Answers `question`; `location` is empty for the more-applications questions.
    virtual bool ask(InterstitialQuestion question, std::string_view location) = 0;
    // Takes a notification; `location` is empty for the more-applications page.
    virtual void notify(InterstitialSubject subject, InterstitialNotice notice, std::string_view location) = 0;
};

// Who the application is, for network A. The signature is a secret that the network signs
// the application's requests with; empty means the session runs unsigned.
struct InterstitialIdentity {
    std::string appId;
    std::string signature;
    InterstitialDelegate* delegate = nullptr;  // not owned; outlives the network
    std::string version;
    std::string bundle;
};

// Where the advertising's own console lines go: the networks and their delegate talk a lot,
// so a normal start prints none of it; `--verbose` lets it through.
class AdConsole {
public:
    explicit AdConsole(bool verbose) : verbose_(verbose) {}
    // A printf-style line, printed only when verbose.
    void say(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    bool verbose_;
};

// Network A: shows interstitials.
class InterstitialNetwork {
public:
    virtual ~InterstitialNetwork() = default;
    // Gives the network the application's identity; called once, before startSession.
    virtual void setIdentity(InterstitialIdentity identity) = 0;
    virtual void startSession() = 0;
    // Shows an interstitial at the default location when one is available, at once or when
    // it has arrived; returns at once.
    virtual void showInterstitial() = 0;
};

// ---- Network B: full-screen advertisements chosen by placement ----

// An event of a full-screen advertisement: its type ("loaded", "shown", "clicked",
// "closed", "hidden") and the placement the advertisement was loaded for.
struct FullscreenAdEvent {
    std::string_view type;
    std::string_view placement;
};
using FullscreenAdListener = std::function<void(const FullscreenAdEvent&)>;

// One advertisement of network B. It is not visible when created and loads meanwhile.
class FullscreenAd {
public:
    virtual ~FullscreenAd() = default;
    // Makes it appear as soon as it has loaded (at once if it has).
    virtual void show() = 0;
    // Takes it off the screen if it is shown, and keeps it from appearing if still loading.
    virtual void hide() = 0;
};

// Network B: full-screen advertisements by placement.
class FullscreenNetwork {
public:
    virtual ~FullscreenNetwork() = default;
    // Starts the session; the network takes the identifier of the platform it runs on.
    virtual void startSession(const PlatformTable& appIds) = 0;
    // A new advertisement for the placement of this platform (from `placements`), reporting
    // to `listener`; it starts loading in the background.
    virtual std::shared_ptr<FullscreenAd> createFullscreenAd(FullscreenAdListener listener,
                                                             const PlatformTable& placements) = 0;
};

// ---- The game's own networks ----

// Network A of our own: a request is answered `loadMs` later on the game clock, and one
// request in `every` finds an interstitial, which appears as a closable house card.
std::unique_ptr<InterstitialNetwork> makeHouseInterstitialNetwork(engine::Context& app, std::int64_t loadMs, int every,
                                                                  AdConsole console);

// Network B of our own: an advertisement loads for `loadMs` on the game clock, then appears
// (once shown) as a closable house card; a platform the placement table does not list gets
// the network's own house placement.
std::unique_ptr<FullscreenNetwork> makeHouseFullscreenNetwork(engine::Context& app, std::int64_t loadMs, AdConsole console);

// Networks that are switched off: they take every call and never show anything.
std::unique_ptr<InterstitialNetwork> makeSilentInterstitialNetwork();
std::unique_ptr<FullscreenNetwork> makeSilentFullscreenNetwork();

// The placement network B uses on a platform its placement table does not list.
inline constexpr std::string_view kHousePlacement = "house";
// The location network A shows at when none is given.
inline constexpr std::string_view kDefaultInterstitialLocation = "Default";

}  // namespace gemwood::app
