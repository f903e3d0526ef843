/*
 * Turns the game's requests for an advertisement into calls on both networks, and what the
 * networks report back into trace records and console lines. A request first drops the
 * advertisement held from before, then creates and shows a new one while also asking for an
 * interstitial. The object is itself the interstitial network's delegate, and it listens to each
 * full-screen advertisement through a callback that remembers the kind it was created for. The
 * sessions should be opened before the first request, because the house interstitial network
 * ignores requests until then.
 */
#include "app/ads.hpp"

#include <array>
#include <cstdio>

namespace gemwood::app {
namespace {

// The placement table of each kind that the game requests.
struct Placement {
    std::string_view kind;
    // A pointer to member, so the table can be constant while the identifiers are read from
    // whichever configuration the advertising was given.
    PlatformTable AppConfig::*table;
};
constexpr std::array kPlacements{Placement{"main", &AppConfig::mainPlacementIds},
                                 Placement{"game", &AppConfig::gamePlacementIds}};

// Network A's questions: the game answers yes to each, and logs those marked.
struct QuestionRow {
    InterstitialQuestion question;
    std::string_view text;
    bool logged;
};
constexpr std::array kQuestions{
    QuestionRow{InterstitialQuestion::RequestInterstitial, "may an interstitial be requested", true},
    QuestionRow{InterstitialQuestion::DisplayInterstitial, "may an interstitial be displayed", true},
    QuestionRow{InterstitialQuestion::RequestInFirstSession, "may interstitials be requested in the first session", false},
    QuestionRow{InterstitialQuestion::DisplayMoreAppsLoadingView,
                "may the loading view of the more-applications page be shown", false},
    QuestionRow{InterstitialQuestion::RequestMoreApps, "may the more-applications page be requested", true},
    QuestionRow{InterstitialQuestion::DisplayMoreApps, "may the more-applications page be displayed", true},
};
// Used for both the logged text and the returned value, so the log cannot disagree with the
// answer.
constexpr bool kAnswer = true;

struct NoticeRow {
    InterstitialNotice notice;
    std::string_view name;
};
constexpr std::array kNotices{
    NoticeRow{InterstitialNotice::Cached, "cached"},       NoticeRow{InterstitialNotice::FailedToLoad, "failed to load"},
    NoticeRow{InterstitialNotice::Dismissed, "dismissed"}, NoticeRow{InterstitialNotice::Closed, "closed"},
    NoticeRow{InterstitialNotice::Clicked, "clicked"},     NoticeRow{InterstitialNotice::Shown, "shown"},
};

// Linear search for the first row whose `field` equals `key`, or null. The result points into the
// table, which must outlive it; the tables here are static. Key is deduced from both the value and
// the field pointer, so their types have to match exactly.
template <typename Row, typename Key>
const Row* findRow(const auto& table, Key key, Key Row::*field) {
    for (const Row& row : table)
        if (row.*field == key) return &row;
    return nullptr;
}

// The precision of `%.*s` must be an int, and a string_view need not end in a null character, so
// lengths are passed explicitly when printing.
int width(std::string_view s) { return static_cast<int>(s.size()); }

}  // namespace

Advertising::Advertising(engine::Trace& trace, const AppConfig& config, std::unique_ptr<InterstitialNetwork> interstitials,
                         std::unique_ptr<FullscreenNetwork> fullscreen)
    : trace_(trace), config_(config), interstitials_(std::move(interstitials)), fullscreen_(std::move(fullscreen)) {}

void Advertising::openSessions() {
    // The signature goes to network A and nowhere else; the trace only says whether there is one.
    trace_.emit("ad", [&] { return engine::Json{{"network", "A"}, {"op", "session"}, {"signed", !config_.interstitialAppSignature.empty()}}; });
    // Must precede startSession, during which the house network asks its delegate whether the
    // session may open. The conversion of `this` compiles only inside the class, as the delegate
    // base is private.
    interstitials_->setIdentity(InterstitialIdentity{config_.interstitialAppId, config_.interstitialAppSignature, this,
                                                     kInterstitialAppVersion, config_.interstitialAppBundle});
    interstitials_->startSession();
    trace_.emit("ad", [&] { return engine::Json{{"network", "B"}, {"op", "session"}}; });
    fullscreen_->startSession(config_.fullscreenAppIds);
}

// With an unlisted kind the request is traced and the held advertisement hidden, but nothing is
// created: hideHeld has left `current_` null, so the final show is skipped too.
void Advertising::showFullscreenAd(std::string_view kind) {
    trace_.emit("ad_request", [&] { return engine::Json{{"op", "show"}, {"kind", kind}}; });
    hideHeld();
    if (const Placement* p = findRow<Placement>(kPlacements, kind, &Placement::kind)) {
        currentKind_ = kind;
        trace_.emit("ad", [&] { return engine::Json{{"network", "B"}, {"op", "create"}, {"kind", kind}}; });
        // The callback keeps its own copy of the kind, so its events stay labelled correctly after
        // `currentKind_` moves on. In the last argument `->` binds before `.*`: the row gives the
        // member pointer, which is then applied to the configuration.
        current_ = fullscreen_->createFullscreenAd(
            [this, k = currentKind_](const FullscreenAdEvent& event) { onFullscreenEvent(k, event); }, config_.*p->table);
        // Set before the call and whether or not the network takes the request up, which is why
        // the kind actually on screen is recorded separately in notify().
        interstitialKind_ = kind;
        trace_.emit("ad", [&] { return engine::Json{{"network", "A"}, {"op", "show"}, {"kind", kind}}; });
        interstitials_->showInterstitial();
    }
    if (current_) {
        trace_.emit("ad", [&] { return engine::Json{{"network", "B"}, {"op", "show"}, {"kind", currentKind_}}; });
        // A house advertisement is normally still loading here, so this only marks it as wanted
        // and its card appears when the load ends.
        current_->show();
    }
}

void Advertising::hideFullscreenAd() {
    trace_.emit("ad_request", [&] { return engine::Json{{"op", "hide"}}; });
    hideHeld();
}

void Advertising::hideHeld() {
    // Keeps the trace free of hide records when there was nothing to hide.
    if (!current_) return;
    trace_.emit("ad", [&] { return engine::Json{{"network", "B"}, {"op", "hide"}, {"kind", currentKind_}}; });
    // Forgotten at once: the advertisement is released, and anything it still had under way with it.
    const std::shared_ptr<FullscreenAd> held = std::move(current_);
    current_.reset();
    // Called with the member already empty, because hide() may report "hidden" to the listener
    // before it returns. The local reference keeps the advertisement alive through the call and
    // releases it at the end of the function.
    held->hide();
}

// Every event reaches the verbose console, but only "shown" and "closed" are traced. A clicked
// house card reports "clicked" and then "closed", so it still leaves a single closing record.
void Advertising::onFullscreenEvent(const std::string& kind, const FullscreenAdEvent& event) {
    console().say("Event: %.*s\n", width(event.type), event.type.data());
    if (event.type == "shown")
        trace_.emit("ad", [&] { return engine::Json{{"network", "B"}, {"op", "shown"}, {"kind", kind}, {"placement", event.placement}}; });
    else if (event.type == "closed")
        trace_.emit("ad", [&] { return engine::Json{{"network", "B"}, {"op", "closed"}, {"kind", kind}}; });
}

bool Advertising::ask(InterstitialQuestion question, std::string_view location) {
    // The row affects logging alone; a question without one would still be answered yes.
    const QuestionRow* row = findRow<QuestionRow>(kQuestions, question, &QuestionRow::question);
    if (row && row->logged) {
        if (location.empty())
            console().say("Network A asks: %.*s? %s\n", width(row->text), row->text.data(), kAnswer ? "yes" : "no");
        else
            console().say("Network A asks: %.*s (%.*s)? %s\n", width(row->text), row->text.data(), width(location),
                          location.data(), kAnswer ? "yes" : "no");
    }
    return kAnswer;
}

void Advertising::notify(InterstitialSubject subject, InterstitialNotice notice, std::string_view location) {
    const NoticeRow* row = findRow<NoticeRow>(kNotices, notice, &NoticeRow::notice);
    // Stands in for a notice that the table does not list, so the lines below always have
    // something to print.
    const std::string_view name = row ? row->name : "?";
    if (subject == InterstitialSubject::MoreApps) {
        console().say("Network A: more-applications page %.*s\n", width(name), name.data());
        return;
    }
    console().say("Network A: interstitial %.*s (%.*s)\n", width(name), name.data(), width(location), location.data());
    if (notice == InterstitialNotice::Shown) {
        // Fixed at the moment of showing. If a "main" interstitial is up and "game" is requested,
        // `interstitialKind_` becomes "game", yet closing the card is still traced as "main".
        shownInterstitialKind_ = interstitialKind_;
        trace_.emit("ad", [&] { return engine::Json{{"network", "A"}, {"op", "shown"}, {"kind", shownInterstitialKind_}}; });
    } else if (notice == InterstitialNotice::Dismissed) {
        // Traced on Dismissed rather than Closed: the house network sends Dismissed after either
        // Closed or Clicked, so each interstitial gets one closing record however it ended.
        trace_.emit("ad", [&] { return engine::Json{{"network", "A"}, {"op", "closed"}, {"kind", shownInterstitialKind_}}; });
    }
}

// Sessions are not opened here; the caller does that with openSessions. The configuration is kept
// by reference and must outlive the result, while load times, frequency and verbosity are copied
// into the networks now.
std::unique_ptr<Advertising> makeAdvertising(engine::Context& app, const AppConfig& config, bool on) {
    if (!on) {
        // Printed directly rather than through AdConsole, so it appears without the verbose option
        // as well.
        std::printf("advertising is switched off\n");
        return std::make_unique<Advertising>(app.trace(), config, makeSilentInterstitialNetwork(),
                                             makeSilentFullscreenNetwork());
    }
    return std::make_unique<Advertising>(app.trace(), config,
                                         makeHouseInterstitialNetwork(app, config.interstitialLoadMs, config.interstitialEvery,
                                                                      AdConsole(config.verbose)),
                                         makeHouseFullscreenNetwork(app, config.fullscreenLoadMs, AdConsole(config.verbose)));
}

}  // namespace gemwood::app
