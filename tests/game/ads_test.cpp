// The advertising as a player meets it: the house cards of both networks over the menu and
// the results, what hides them, what they take from the player, and what stays secret.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "support/session.hpp"

namespace gemwood::testing {
namespace {

// Card layout: network B's card is 384 x 256 and network A's 320 x 232, both centred,
// with the close button over the top-right corner.
constexpr const char* kFullscreenClose = "426 38";
constexpr const char* kInterstitialClose = "394 50";
constexpr std::int64_t kDefaultLoadTicks = 45;  // 1500 ms

bool has(const Json& dump, std::string_view name) {
    for (const auto& o : dump["objects"])
        if (o.value("name", "") == name) return true;
    return false;
}

// "NETWORK op kind" for every ad line, in order.
std::vector<std::string> adLines(const Session& s) {
    std::vector<std::string> lines;
    for (const auto& e : s.events("ad"))
        lines.push_back(std::string(e["network"]) + " " + std::string(e["op"]) + (e.contains("kind") ? " " + std::string(e["kind"]) : ""));
    return lines;
}

// True when each of `parts` is in `text`, each after the one before.
bool inOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const auto& p : parts) {
        at = text.find(p, at);
        if (at == std::string::npos) return false;
        at += p.size();
    }
    return true;
}

int occurrences(const std::string& text, std::string_view what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Advertising on, with its console lines (--verbose), each test with a configuration
// directory of its own.
class Ads : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        unsetenv("GEMWOOD_AD_SIGNATURE");
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("GEMWOOD_AD_SIGNATURE");
    }
    void settings(std::string_view text) const {
        std::filesystem::create_directories(config_.path() / "gemwood");
        std::ofstream(config_.path() / "gemwood" / "settings.conf") << text;
    }
    static std::vector<std::string> withAds(std::vector<std::string> args) {
        args.insert(args.begin(), {"--ads", "--verbose"});
        return args;
    }
    Session run(const TempDir& data, std::string_view script, const std::vector<std::string>& args = {}) const {
        return play(data, script, withAds(args));
    }
    std::vector<Json> runWithDumps(const TempDir& data, std::string_view script, const std::vector<std::int64_t>& ticks,
                                   Session* s, const std::vector<std::string>& args = {}) const {
        return playWithDumps(data, script, ticks, withAds(args), s);
    }

    TempDir config_;
};

TEST_F(Ads, ANormalStartKeepsTheNetworksQuietAndHelpNamesVerbose) {
    TempDir data;
    // The menu's advertisement loads and shows, and an interstitial is asked for, in silence.
    const Session s = play(data, "2500 quit\n", {"--ads"});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_FALSE(s.find("ad", {{"network", "B"}, {"op", "shown"}}).is_null());
    for (const char* line : {"Network A", "Network B", "Event: "}) EXPECT_EQ(s.out.find(line), std::string::npos) << s.out;
    EXPECT_EQ(s.out, "difficulty: medium\nbuilding the main menu\n");
    EXPECT_NE(runBinary({"--help"}).out.find("--verbose"), std::string::npos);
}

TEST_F(Ads, TheMenuAdvertisementAppearsOnceLoadedAndTakesEveryTouchUntilClosed) {
    struct Case {
        const char* tap;     // where the player taps the card
        const char* events;  // what network B reports after "shown"
    };
    const Case cases[] = {
        {kFullscreenClose, "Event: closed\n"},
        {"240 248", "Event: clicked\nEvent: closed\n"},  // on the card, over the play button
    };
    for (const auto& c : cases) {
        TempDir data;
        Session s;
        // A tap on the help button beside the card meets the dim; the player then taps the
        // card; then play, which the card no longer covers.
        const std::string script = std::string("2000 tap 470 310\n2700 tap ") + c.tap + "\n3000 tap 240 248\n4500 quit\n";
        const auto dumps = runWithDumps(data, script, {kDefaultLoadTicks - 1, kDefaultLoadTicks + 10, 85}, &s);
        EXPECT_FALSE(has(dumps[0], "fullscreenAd")) << c.tap;
        EXPECT_EQ(object(dumps[1], "fullscreenAd")["visible"], true) << c.tap;
        EXPECT_FALSE(has(dumps[2], "fullscreenAd")) << c.tap;
        const Json shown = s.find("ad", {{"network", "B"}, {"op", "shown"}});
        EXPECT_EQ(shown["f"], kDefaultLoadTicks);
        EXPECT_EQ(shown["kind"], "main");
        EXPECT_EQ(shown["placement"], "house");  // Linux is in no placement table
        EXPECT_TRUE(inOrder(s.out, {std::string("Event: loaded\nEvent: shown\n") + c.events})) << s.out;
        // Neither tap on the card reached the menu; the one after it started the run.
        const Json run = s.find("run");
        ASSERT_FALSE(run.is_null()) << c.tap;
        EXPECT_EQ(run["f"], 92) << c.tap;  // released at 3050 ms
        EXPECT_TRUE(s.find("scene", {{"name", "helpScreen"}}).is_null()) << "the dim took the tap on help";
        EXPECT_FALSE(s.find("ad", {{"network", "B"}, {"op", "closed"}, {"kind", "main"}}).is_null());
        EXPECT_FALSE(s.find("ad", {{"network", "B"}, {"op", "hide"}, {"kind", "main"}}).is_null());  // play still hides
    }
}

TEST_F(Ads, PlayBeforeTheMenuAdvertisementHasLoadedHidesItForGood) {
    settings("fullscreen_load_ms = 4000\n");
    TempDir data;
    Session s;
    const auto dumps = runWithDumps(data, std::string(kTapPlayNow) + "7000 quit\n", {125, 200}, &s);
    EXPECT_EQ(adLines(s), (std::vector<std::string>{"A session", "B session", "B create main", "A show main", "B show main",
                                                    "B hide main"}));
    EXPECT_EQ(s.find("ad", {{"op", "hide"}})["f"], 83);
    for (const auto& d : dumps) EXPECT_FALSE(has(d, "fullscreenAd"));
    EXPECT_EQ(s.out.find("Event: "), std::string::npos) << s.out;
    EXPECT_EQ(s.count("run"), 2);
}

// The tick of the game over of a run left alone after play (advertising changes nothing in it).
int gameOverTick() {
    TempDir data;
    const Session s = play(data, std::string(kTapPlayNow) + "20000 quit\n");
    EXPECT_EQ(s.count("game_over"), 1) << s.err;
    return s.find("game_over").value("f", 0);
}

// Play, then the results' menu button once it has slid in: the scene is built again.
std::string playThenMenu(int over, std::int64_t quitAfterMs) {
    const std::int64_t tapMs = msOfTick(over) + 3000;
    return std::string(kTapPlayNow) + std::to_string(tapMs) + " tap 40 300\n" + std::to_string(tapMs + quitAfterMs) +
           " quit\n";
}

TEST_F(Ads, AnInterstitialAskedForByTheResultsIsStillOnScreenWhenTheNextGameSceneIsBuilt) {
    // Network B never finishes loading here; network A answers the second request, slowly:
    // after the menu button was pressed, while the reload scene shows.
    settings("fullscreen_load_ms = 600000\ninterstitial_every = 2\ninterstitial_load_ms = 3200\n");
    const int over = gameOverTick();
    TempDir data;
    Session s;
    const auto dumps = runWithDumps(data, playThenMenu(over, 2000), {over + 104}, &s);
    const Json reload = s.find("scene", {{"name", "gotomainmenu"}, {"op", "new"}});
    const Json shown = s.find("ad", {{"network", "A"}, {"op", "shown"}});
    ASSERT_FALSE(reload.is_null());
    ASSERT_FALSE(shown.is_null());
    const Json rebuilt = s.find("scene", {{"name", "maingame"}, {"op", "new"}, {"f", reload["f"].get<int>() + 8}});
    ASSERT_FALSE(rebuilt.is_null());
    EXPECT_EQ(shown["kind"], "game");
    EXPECT_EQ(shown["f"], over + 96);
    EXPECT_GT(shown["f"], reload["f"]);
    EXPECT_LT(shown["f"], rebuilt["f"]);
    EXPECT_EQ(dumps[0]["scene"], "maingame");
    EXPECT_EQ(object(dumps[0], "interstitial")["visible"], true);
    EXPECT_TRUE(s.find("ad", {{"network", "A"}, {"op", "closed"}}).is_null());
}

TEST_F(Ads, NetworkAFindsAnInterstitialForOneRequestInThree) {
    // The start-up's menu, the results, then the menu built again: only the third finds one.
    settings("fullscreen_load_ms = 600000\n");
    const int over = gameOverTick();
    TempDir data;
    const Session s = run(data, playThenMenu(over, 2000));
    const Json reload = s.find("scene", {{"name", "gotomainmenu"}, {"op", "new"}});
    const Json shown = s.find("ad", {{"network", "A"}, {"op", "shown"}});
    ASSERT_FALSE(shown.is_null());
    EXPECT_EQ(shown["kind"], "main");
    EXPECT_EQ(shown["f"], reload["f"].get<int>() + 8 + 24);  // 800 ms after the rebuilt scene asked
    EXPECT_EQ(occurrences(s.out, "Network A: interstitial failed to load (Default)"), 2);
    EXPECT_EQ(occurrences(s.out, "Network A: interstitial cached (Default)"), 1);
    EXPECT_LT(s.out.rfind("failed to load"), s.out.find("cached"));
}

TEST_F(Ads, NetworkAsInterstitialClosesOrIsClickedAndReportsToTheDelegate) {
    settings("fullscreen_load_ms = 600000\ninterstitial_every = 1\n");
    struct Case {
        const char* tap;
        const char* how;
    };
    for (const Case c : {Case{kInterstitialClose, "closed"}, Case{"200 200", "clicked"}}) {
        TempDir data;
        Session s;
        const auto dumps = runWithDumps(data, std::string("1500 tap ") + c.tap + "\n2000 quit\n", {25, 48}, &s);
        EXPECT_EQ(object(dumps[0], "interstitial")["visible"], true);
        EXPECT_FALSE(has(dumps[1], "interstitial"));
        EXPECT_EQ(s.find("ad", {{"network", "A"}, {"op", "shown"}})["f"], 24);  // 800 ms after the request
        EXPECT_EQ(s.find("ad", {{"network", "A"}, {"op", "closed"}})["kind"], "main");
        EXPECT_TRUE(inOrder(s.out, {"Network A asks: may an interstitial be requested (Default)? yes\n",
                                    "Network A: interstitial cached (Default)\n"
                                    "Network A asks: may an interstitial be displayed (Default)? yes\n"
                                    "Network A: interstitial shown (Default)\n"
                                    "Network A: interstitial " + std::string(c.how) + " (Default)\n"
                                    "Network A: interstitial dismissed (Default)\n"}))
            << s.out;
        EXPECT_EQ(s.out.find("first session"), std::string::npos);  // answered, not logged
    }
}

TEST_F(Ads, TheSignatureGoesToNetworkAAloneAndIsNeverShown) {
    const std::string secret = "0123456789abcdef0123456789abcdef01234567";
    struct Case {
        bool fromEnvironment;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        // A mistyped key with the secret as its value is reported by its key alone.
        if (c.fromEnvironment) {
            settings("interstitial_every = 1\ninterstitial_app_signatur = " + secret + "\n");
            setenv("GEMWOOD_AD_SIGNATURE", secret.c_str(), 1);
        } else {
            settings("interstitial_every = 1\ninterstitial_app_signature = " + secret + "\n");
        }
        TempDir data;
        Session s;
        const auto dumps = runWithDumps(data, "2000 quit\n", {30}, &s);
        EXPECT_EQ(s.find("ad", {{"network", "A"}, {"op", "session"}})["signed"], true);
        EXPECT_FALSE(s.find("ad", {{"network", "A"}, {"op", "shown"}}).is_null());
        EXPECT_EQ(s.out.find("unsigned"), std::string::npos);
        for (const auto& line : s.trace) EXPECT_EQ(line.dump().find(secret), std::string::npos) << line.dump();
        EXPECT_EQ(dumps[0].dump().find(secret), std::string::npos);
        EXPECT_EQ(s.out.find(secret), std::string::npos) << s.out;
        EXPECT_EQ(s.err.find(secret), std::string::npos) << s.err;
        unsetenv("GEMWOOD_AD_SIGNATURE");
    }

    // Without one, the session opens unsigned and says so once, however often it is asked.
    settings("interstitial_every = 1\n");
    TempDir data;
    const Session s = run(data, std::string(kTapPlayNow) + "20000 quit\n");
    EXPECT_EQ(s.find("ad", {{"network", "A"}, {"op", "session"}})["signed"], false);
    EXPECT_EQ(occurrences(s.out, "opens unsigned"), 1) << s.out;
}

TEST_F(Ads, SwitchedOffNothingIsShownAndTheCallsStillTrace) {
    struct Case {
        const char* settingsText;
        std::vector<std::string> args;
    };
    const Case cases[] = {{"", {"--no-ads"}}, {"ads = off\n", {}}};
    for (const auto& c : cases) {
        settings(std::string(c.settingsText) + "interstitial_every = 1\n");
        TempDir data;
        Session s;
        const auto dumps = runWithDumps(data, std::string(kTapPlayNow) + "20000 quit\n", {60, 600}, &s, c.args);
        for (const auto& d : dumps) {
            EXPECT_FALSE(has(d, "fullscreenAd"));
            EXPECT_FALSE(has(d, "interstitial"));
        }
        const auto lines = adLines(s);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "B create main"), 1) << c.settingsText;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "B create game"), 1) << c.settingsText;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "A show game"), 1) << c.settingsText;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "B hide main"), 1) << c.settingsText;
        EXPECT_TRUE(s.find("ad", {{"op", "shown"}}).is_null());
        EXPECT_EQ(s.out.find("Network A"), std::string::npos);
        EXPECT_EQ(s.out.find("Event: "), std::string::npos);
        EXPECT_NE(s.out.find("advertising is switched off"), std::string::npos);
        EXPECT_EQ(s.count("game_over"), 1) << "the run went on as without advertising";
    }
}

TEST_F(Ads, NetworkBUsesThePlacementOfItsPlatformOrAHouseOneOfItsOwn) {
    struct Case {
        const char* platform;
        const char* placement;
        bool appId;
    };
    const Case cases[] = {{"Android", "b4e2d8f1a6c3e9b7d5a2c0f4", true}, {"iPhone OS", "house", true}, {"Linux", "house", false}};
    for (const auto& c : cases) {
        TempDir data;
        const Session s = run(data, "1600 quit\n", {"--platform", c.platform});
        EXPECT_EQ(s.find("ad", {{"network", "B"}, {"op", "shown"}})["placement"], c.placement) << c.platform;
        EXPECT_EQ(s.out.find("no application id") == std::string::npos, c.appId) << c.platform;
    }
}

}  // namespace
}  // namespace gemwood::testing
