/*
 * Shows the game's own advertisements as house cards and reports their life to whoever asked for
 * them. A factory at the end builds a network that simulates loading with a timer on the context,
 * or a silent one that ignores its calls. The interstitial network asks its delegate before each
 * step and holds at most one load or card at a time. The full-screen network hands out separate
 * advertisement objects, each with its own timer, state and card, which report to a listener. Both
 * draw through HouseCard, whose lifetime is the time the card is on screen. Identity has to be set
 * before the interstitial session starts, and no request passes until that session is open.
 */
#include "app/ad_networks.hpp"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string_view>

#include "engine/printable.hpp"

namespace gemwood::app {
namespace {

using engine::Display;
using engine::Node;
using engine::TouchEvent;
using engine::TouchPhase;

// ---- The house card both networks show ----

// One card's art; the names are what the dump and the button trace show.
struct CardArt {
    std::string_view name;
    std::string_view image;
    double w, h;
    std::string_view closeId;
};
// Network B promotes the forests the options offer, network A the hard difficulty.
constexpr CardArt kThemesCard{"fullscreenAd", "housead-themes.png", 384, 256, "fullscreenAdClose"};
constexpr CardArt kHardCard{"interstitial", "housead-hard.png", 320, 232, "interstitialClose"};

constexpr engine::Color kCardDim{0, 0, 0, 150};
constexpr double kCloseSize = 34;
constexpr double kCloseInset = 6;  // the close button sits over the card's top-right corner
constexpr std::int64_t kCardFadeMs = 200;

// A card drawn on the top level, over every scene: a dim that takes every touch on the
// screen, the card's art and a close button. A tap that begins and ends on the art is a
// click. Removed from the display when destroyed; its callbacks hold nothing of it.
class HouseCard {
public:
    // The art has no touch listener of its own: the dim gets the touches and compares their
    // position with the art's rectangle. Either callback may be empty, and then the tap does
    // nothing. The callbacks are expected to destroy the card; it does not close itself.
    HouseCard(engine::Context& app, const CardArt& art, std::function<void()> onClose, std::function<void()> onClick) {
        Display& d = app.display();
        group_ = d.newGroup(d.topLevel());
        group_.setName(art.name);
        group_.setAlpha(0);
        Node dim = d.newRect(group_, 0, 0, Display::kWidth, Display::kHeight, kCardDim);
        Node card = d.newImage(group_, art.image, art.w, art.h);
        card.setPosition(Display::kWidth / 2, Display::kHeight / 2);
        // The art is placed by its centre, so the rectangle reaches half its size to each side:
        // 192 across and 128 up and down for the 384 by 256 card. It is worked out once, and the
        // touch test and the close button's place both use it.
        const engine::Bounds face{(Display::kWidth - art.w) / 2, (Display::kHeight - art.h) / 2,
                                  (Display::kWidth + art.w) / 2, (Display::kHeight + art.h) / 2};
        // Shared with the listener instead of being a member, so the listener needs no pointer to
        // the card.
        auto pressedOnFace = std::make_shared<bool>(false);
        dim.setTouchListener([pressedOnFace, face, onClick = std::move(onClick)](const TouchEvent& touch) {
            const bool inside = face.contains(touch.x, touch.y);
            // Set anew at each press, so a touch that starts on the dim and slides onto the art is
            // no click, and neither is one that starts on the art and ends outside it.
            if (touch.phase == TouchPhase::Began) *pressedOnFace = inside;
            if (touch.phase == TouchPhase::Ended) {
                // The result is kept in a local and the press cleared before the callback, since
                // the callback may destroy this card.
                const bool clicked = *pressedOnFace && inside;
                *pressedOnFace = false;
                if (clicked && onClick) onClick();
            }
            return true;  // nothing under the card sees the touch
        });
        engine::ImageButton close =
            app.newImageButton(group_, {"adclose-btn.png", "adclose-btn-over.png", kCloseSize, kCloseSize, art.closeId},
                               [onClose = std::move(onClose)](engine::ImageButton) {
                                   if (onClose) onClose();
                               });
        close.node().setPosition(face.right - kCloseInset, face.top + kCloseInset);
        // Keys and a controller reach only the close button while the card shows.
        app.addFocusLayer(group_, [&app, node = close.node()] { return app.focus().press(node); });
        // The group starts at alpha 0 and fades in as one, dim, art and button together.
        app.tween(group_, kCardFadeMs, engine::Easing::Linear, {.alpha = 1.0});
    }
    // Removing the group takes the dim, the art and the button with it, so resetting the optional
    // that holds a card is all it takes to clear the screen.
    ~HouseCard() { group_.remove(); }
    // A copy would remove the same group a second time, so a card is built in place with emplace.
    HouseCard(const HouseCard&) = delete;
    HouseCard& operator=(const HouseCard&) = delete;

private:
    Node group_;
};

// ---- Network A ----

class HouseInterstitialNetwork final : public InterstitialNetwork {
public:
    // The modulo in showInterstitial divides by every_, so zero or a negative number becomes 1,
    // which makes each request find an interstitial.
    HouseInterstitialNetwork(engine::Context& app, std::int64_t loadMs, int every, AdConsole console)
        : app_(app), loadMs_(loadMs), every_(every > 0 ? every : 1), console_(console) {}
    // The pending timer holds a plain pointer to this network, so it must not fire after the
    // network is gone.
    ~HouseInterstitialNetwork() override { app_.cancelTimer(loadTimer_); }

    void setIdentity(InterstitialIdentity identity) override { identity_ = std::move(identity); }

    // The session opens only with a delegate that answers yes. The later methods use the delegate
    // without testing it for null, and rely on sessionOpen_ for that.
    void startSession() override {
        if (identity_.signature.empty())
            console_.say("Network A: no application signature is configured; the session opens unsigned\n");
        // The network keeps no files, so every session counts as the application's first.
        sessionOpen_ = identity_.delegate != nullptr &&
                       identity_.delegate->ask(InterstitialQuestion::RequestInFirstSession, {});
    }

    void showInterstitial() override {
        // One interstitial at a time: a request while one is loading or on screen adds nothing.
        if (!sessionOpen_ || loading_ || card_) return;
        const std::string_view location = kDefaultInterstitialLocation;
        // Asked before the request is counted, so a refused request does not move the network
        // closer to its next hit.
        if (!identity_.delegate->ask(InterstitialQuestion::RequestInterstitial, location)) return;
        ++requests_;
        // With every_ at 3, requests 1 and 2 fail and request 3 finds an interstitial. The outcome
        // is settled here and carried to arrive() by the timer.
        const bool found = requests_ % every_ == 0;
        loading_ = true;
        loadTimer_ = app_.after(loadMs_, [this, found] { arrive(found); });
    }

private:
    // Runs when the load timer ends. The delegate hears FailedToLoad alone, or Cached followed by
    // Shown if it lets the interstitial be displayed.
    void arrive(bool found) {
        loading_ = false;
        const std::string_view location = kDefaultInterstitialLocation;
        InterstitialDelegate& delegate = *identity_.delegate;
        if (!found) {
            delegate.notify(InterstitialSubject::Interstitial, InterstitialNotice::FailedToLoad, location);
            return;
        }
        delegate.notify(InterstitialSubject::Interstitial, InterstitialNotice::Cached, location);
        // A refusal drops the interstitial: nothing is kept for later, and the next request starts
        // a new load.
        if (!delegate.ask(InterstitialQuestion::DisplayInterstitial, location)) return;
        card_.emplace(app_, kHardCard, [this] { leave(InterstitialNotice::Closed); },
                      [this] { leave(InterstitialNotice::Clicked); });
        delegate.notify(InterstitialSubject::Interstitial, InterstitialNotice::Shown, location);
    }

    // Closed or clicked: either way the interstitial is dismissed.
    void leave(InterstitialNotice how) {
        // The card goes first, so a delegate that requests another interstitial from its
        // notification is not turned away by the check on card_.
        card_.reset();
        identity_.delegate->notify(InterstitialSubject::Interstitial, how, kDefaultInterstitialLocation);
        identity_.delegate->notify(InterstitialSubject::Interstitial, InterstitialNotice::Dismissed,
                                   kDefaultInterstitialLocation);
    }

    engine::Context& app_;
    std::int64_t loadMs_;
    int every_;
    InterstitialIdentity identity_;
    bool sessionOpen_ = false;
    bool loading_ = false;
    // Counts the requests the delegate allowed, not the calls to showInterstitial.
    std::int64_t requests_ = 0;
    engine::Timers::Id loadTimer_ = 0;
    // Holds a value exactly while the card is up, so it also serves as the on-screen flag.
    std::optional<HouseCard> card_;
    AdConsole console_;
};

// ---- Network B ----

class HouseFullscreenAd final : public FullscreenAd, public std::enable_shared_from_this<HouseFullscreenAd> {
public:
    HouseFullscreenAd(engine::Context& app, FullscreenAdListener listener, std::string placement)
        : app_(app), listener_(std::move(listener)), placement_(std::move(placement)) {}
    ~HouseFullscreenAd() override { app_.cancelTimer(loadTimer_); }

    // Starts the background load; its end reaches the advertisement only while it lives.
    void load(std::int64_t loadMs) {
        // Needs a shared_ptr to own the object already, because weak_from_this is empty during
        // construction; hence a separate call after make_shared. The weak pointer lets the owner
        // drop the advertisement while it loads.
        std::weak_ptr<HouseFullscreenAd> self = weak_from_this();
        loadTimer_ = app_.after(loadMs, [self] {
            // The locked pointer keeps the advertisement alive until loaded() returns, even if the
            // listener lets go of the last other reference.
            if (auto ad = self.lock()) ad->loaded();
        });
    }

    // While loading, this only records the wish, and loaded() acts on it. Once the advertisement
    // is shown or gone, the call changes nothing on screen.
    void show() override {
        wanted_ = true;
        if (state_ == State::Loaded) appear();
    }

    // Ends the advertisement for good from whatever state it is in. Only one that was on screen
    // reports "hidden"; one still loading or waiting goes silently, and a second call does
    // nothing.
    void hide() override {
        wanted_ = false;
        switch (state_) {
            case State::Loading:
                app_.cancelTimer(loadTimer_);
                state_ = State::Gone;
                break;
            case State::Loaded: state_ = State::Gone; break;
            case State::Shown:
                card_.reset();
                state_ = State::Gone;
                report("hidden");
                break;
            case State::Gone: break;
        }
    }

private:
    // The states follow this order, and hide() may jump from Loading or Loaded to Gone. Nothing
    // leads out of Gone, so showing again takes a new advertisement.
    enum class State { Loading, Loaded, Shown, Gone };

    void loaded() {
        state_ = State::Loaded;
        report("loaded");
        if (wanted_) appear();
    }

    void appear() {
        // The card belongs to the advertisement, so a shared pointer in its callbacks would form a
        // cycle and keep both alive.
        std::weak_ptr<HouseFullscreenAd> self = weak_from_this();
        card_.emplace(
            app_, kThemesCard,
            [self] {
                if (auto ad = self.lock()) ad->leave({"closed"});
            },
            [self] {
                if (auto ad = self.lock()) ad->leave({"clicked", "closed"});
            });
        state_ = State::Shown;
        report("shown");
    }

    // The card and state are settled before the first report, so the listener finds the
    // advertisement already gone. A click gives "clicked" then "closed"; the close button gives
    // "closed" alone.
    void leave(std::initializer_list<std::string_view> events) {
        card_.reset();
        state_ = State::Gone;
        for (std::string_view type : events) report(type);
    }

    void report(std::string_view type) {
        // The event carries views, and the placement points into this object, so a listener that
        // keeps it must copy it.
        if (listener_) listener_(FullscreenAdEvent{type, placement_});
    }

    engine::Context& app_;
    FullscreenAdListener listener_;
    std::string placement_;
    State state_ = State::Loading;
    bool wanted_ = false;
    engine::Timers::Id loadTimer_ = 0;
    std::optional<HouseCard> card_;
};

class HouseFullscreenNetwork final : public FullscreenNetwork {
public:
    HouseFullscreenNetwork(engine::Context& app, std::int64_t loadMs, AdConsole console)
        : app_(app), loadMs_(loadMs), console_(console) {}

    // The table is only searched so that a missing platform can be mentioned; no identifier is
    // stored, and advertisements load either way.
    void startSession(const PlatformTable& appIds) override {
        const std::string& platform = app_.device().platformName();
        if (appIds.find(platform) == appIds.end())
            console_.say("Network B: no application id for the platform %s; the session shows house advertisements\n",
                         platform.c_str());
    }

    std::shared_ptr<FullscreenAd> createFullscreenAd(FullscreenAdListener listener,
                                                     const PlatformTable& placements) override {
        // A table that lists only other platforms gives the house placement, so an advertisement
        // is created in either case.
        const auto it = placements.find(app_.device().platformName());
        std::string placement = it != placements.end() ? it->second : std::string(kHousePlacement);
        auto ad = std::make_shared<HouseFullscreenAd>(app_, std::move(listener), std::move(placement));
        ad->load(loadMs_);
        return ad;
    }

private:
    engine::Context& app_;
    std::int64_t loadMs_;
    AdConsole console_;
};

// ---- Switched off ----

class SilentInterstitialNetwork final : public InterstitialNetwork {
public:
    // The identity is dropped with its delegate, which therefore gets no question or notification
    // from this network.
    void setIdentity(InterstitialIdentity) override {}
    void startSession() override {}
    void showInterstitial() override {}
};

class SilentFullscreenAd final : public FullscreenAd {
public:
    void show() override {}
    void hide() override {}
};

class SilentFullscreenNetwork final : public FullscreenNetwork {
public:
    void startSession(const PlatformTable&) override {}
    // Hands back a real object, not null, so the caller can show and hide it as usual. The
    // listener is discarded and hears no event.
    std::shared_ptr<FullscreenAd> createFullscreenAd(FullscreenAdListener, const PlatformTable&) override {
        return std::make_shared<SilentFullscreenAd>();
    }
};

}  // namespace

void AdConsole::say(const char* format, ...) const {
    if (!verbose_) return;
    // The line carries what the networks and the device report: it is printed escaped.
    std::array<char, 1024> line{};
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line.data(), line.size(), format, args);
    va_end(args);
    if (length < 0) return;
    // vsnprintf returns the length the whole text would have had, which may exceed the buffer. A
    // text of 2000 characters is cut to the 1023 that fit before the terminator.
    std::string_view text(line.data(), std::min(static_cast<std::size_t>(length), line.size() - 1));
    // The caller's own line end is removed before escaping, and printf adds one back, so a line
    // cut short still ends properly.
    if (text.ends_with('\n')) text.remove_suffix(1);
    std::printf("%s\n", engine::printable(text).c_str());
    std::fflush(stdout);
}

// The context is kept by reference and used again in the destructor, so it must outlive the
// network.
std::unique_ptr<InterstitialNetwork> makeHouseInterstitialNetwork(engine::Context& app, std::int64_t loadMs, int every,
                                                                  AdConsole console) {
    return std::make_unique<HouseInterstitialNetwork>(app, loadMs, every, console);
}

// Advertisements refer to the context and not to the network, so they may outlive the network but
// not the context.
std::unique_ptr<FullscreenNetwork> makeHouseFullscreenNetwork(engine::Context& app, std::int64_t loadMs, AdConsole console) {
    return std::make_unique<HouseFullscreenNetwork>(app, loadMs, console);
}

std::unique_ptr<InterstitialNetwork> makeSilentInterstitialNetwork() { return std::make_unique<SilentInterstitialNetwork>(); }

std::unique_ptr<FullscreenNetwork> makeSilentFullscreenNetwork() { return std::make_unique<SilentFullscreenNetwork>(); }

}  // namespace gemwood::app
