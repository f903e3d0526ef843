// Playing without a touch screen, and touches that must not reach what they never began on:
// the buttons' releases, the focus that keys and a controller move over every screen, their
// ways back and the quit question on the main menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/session.hpp"

namespace gemwood::testing {
namespace {

// The main menu has slid in after 2500 ms; its themes button leads to the options screen.
constexpr std::string_view kToOptions = "2100 tap 330 174\n";
constexpr std::string_view kToHelp = "1100 tap 430 302\n";
// On the options screen (built at about 2150 ms), the buttons are in place 1000 ms later.
constexpr double kCreditsX = 450, kCreditsY = 300;

std::string at(std::int64_t ms, std::string_view command) { return std::to_string(ms) + " " + std::string(command) + "\n"; }

TEST(Buttons, AReleaseActsOnlyForATouchThatBeganOnTheButtonInTheSameScene) {
    struct Case {
        const char* what;
        std::string script;
        int creditsVisits;
    };
    const Case cases[] = {
        // A touch begins on the credits (which leave at once for a new options screen) and
        // ends where that screen's credits button has slid in.
        {"across a scene change", std::string(kToOptions) + at(3500, "tap 450 300") + at(3800, "touch began 450 300") +
                                      at(5200, "touch ended 450 300") + at(5600, "quit"),
         1},
        // A drag from the options screen's background onto its credits button.
        {"within one screen", std::string(kToOptions) + at(3500, "touch began 240 100") + at(3600, "touch moved 450 300") +
                                  at(3700, "touch ended 450 300") + at(4200, "quit"),
         0},
        // A touch that begins on the button and ends on it still releases it.
        {"on the button", std::string(kToOptions) + at(3500, "touch began 450 300") + at(3700, "touch ended 450 300") +
                              at(4200, "quit"),
         1},
    };
    for (const auto& c : cases) {
        TempDir data;
        const Session s = play(data, c.script);
        ASSERT_EQ(s.status, 0) << s.err;
        EXPECT_EQ(built(s, "creditsScreen"), c.creditsVisits) << c.what;
    }
}

TEST(Focus, ArrowsMoveToTheNearestButtonTabFollowsTheOrderEnterPresses) {
    TempDir data;
    // The first key only shows the mark, on the first button of the screen.
    const std::string script = at(3000, "key down") + at(3100, "key up") + at(3200, "key right") + at(3300, "key down") +
                               at(3400, "key tab") + at(3500, "key backtab") + at(3600, "key return") + at(5000, "quit");
    Session s;
    const auto dumps = playWithDumps(data, script, {88, 92, 98, 140}, {}, &s);
    ASSERT_EQ(s.status, 0) << s.err;
    const std::vector<std::string> trail{"playNowButton", "openfeintButton", "themesButton", "playNowButton",
                                         "openfeintButton", "playNowButton"};
    EXPECT_EQ(focusTrail(s), trail);
    EXPECT_FALSE(dumps[0].contains("focus")) << "no mark before a key";
    EXPECT_EQ(dumps[1]["focus"]["id"], "playNowButton");
    EXPECT_EQ(dumps[2]["focus"]["id"], "themesButton");
    // Enter on play now starts the run; the menu leaves, and the mark with it.
    EXPECT_FALSE(s.find("button", {{"id", "playNowButton"}}).is_null());
    EXPECT_EQ(dumps[3]["state"]["isPlaying"], true);
    EXPECT_FALSE(dumps[3].contains("focus"));
}

TEST(Focus, ATouchHidesTheMarkUntilTheNextKey) {
    TempDir data;
    const std::string script = at(3000, "key down") + at(3200, "touch began 20 20") + at(3250, "touch ended 20 20") +
                               at(3400, "key down") + at(3700, "quit");
    const auto dumps = playWithDumps(data, script, {95, 100, 105});
    EXPECT_EQ(dumps[0]["focus"]["id"], "playNowButton");
    EXPECT_FALSE(dumps[1].contains("focus"));
    EXPECT_EQ(dumps[2]["focus"]["id"], "playNowButton") << "the mark comes back where it was";
}

TEST(Focus, TheOptionsScreenIsPlayedByKeysAndSavedByEscape) {
    TempDir data;
    // From the menu button: up to the character, right to the theme, down to the difficulty,
    // up to the sound switch.
    const std::string script = std::string(kToOptions) + at(3300, "key up") + at(3400, "key up") + at(3500, "key right") +
                               at(3600, "key return") + at(3700, "key down") + at(3800, "key return") +
                               at(3900, "key up") + at(4000, "key space") + at(4100, "key escape") + at(4700, "quit");
    const Session s = play(data, script);
    ASSERT_EQ(s.status, 0) << s.err;
    const std::vector<std::string> trail{"menuButton", "charSelector", "themeSelector", "difficultySelector",
                                         "soundSwitch"};
    EXPECT_EQ(focusTrail(s), trail);
    EXPECT_EQ(data.read("theme.data"), "spook");
    EXPECT_EQ(data.read("difficulty.data"), "2");
    EXPECT_EQ(data.read("sound.data"), "no");
    EXPECT_EQ(built(s, "gotomainmenu"), 1);
}

TEST(Focus, EscapeAndBGoBackFromEveryScreen) {
    struct Case {
        const char* what;
        std::string script;
        int reloads, optionsVisits;
    };
    const Case cases[] = {
        {"help", std::string(kToHelp) + at(2500, "key escape"), 1, 0},
        {"options", std::string(kToOptions) + at(3300, "key escape"), 1, 1},
        {"credits", std::string(kToOptions) + at(3500, "tap 450 300") + at(4000, "key pad_b"), 1, 1},
        {"credits by its picture", std::string(kToOptions) + at(3500, "tap 450 300") + at(4000, "key pad_a"), 0, 2},
    };
    for (const auto& c : cases) {
        TempDir data;
        const Session s = play(data, c.script + at(4600, "quit"));
        ASSERT_EQ(s.status, 0) << s.err;
        EXPECT_EQ(built(s, "gotomainmenu"), c.reloads) << c.what;
        EXPECT_EQ(built(s, "optionsScreen"), c.optionsVisits) << c.what;
    }
}

TEST(Focus, OnTheHelpScreenUpAndDownScrollThePage) {
    TempDir data;
    // The first key shows the mark on the menu button; the button has no neighbour, so the
    // next ones scroll the page, down twice and back up once.
    const std::string script = std::string(kToHelp) + at(2300, "key down") + at(2400, "key down") +
                               at(2500, "key down") + at(2700, "key up") + at(3200, "quit");
    const auto dumps = playWithDumps(data, script, {71, 80, 94});
    EXPECT_EQ(dumps[0]["webView"]["scrollY"], 0.0);
    const double down = dumps[1]["webView"]["scrollY"];
    EXPECT_GT(down, 0);
    EXPECT_LT(dumps[2]["webView"]["scrollY"].get<double>(), down);
    EXPECT_EQ(dumps[2]["focus"]["id"], "menuButton");
}

TEST(Focus, EscapeOnTheMainMenuAsksWhetherToQuit) {
    {
        TempDir data;
        const Session s = play(data, at(3000, "key escape") + at(3300, "key return") + at(9000, "quit"));
        ASSERT_EQ(s.status, 0) << s.err;
        EXPECT_FALSE(s.find("alert", {{"title", "Quit Gemwood?"}}).is_null());
        EXPECT_FALSE(s.find("alert_answer", {{"button", 1}}).is_null());
        EXPECT_LT(s.trace.back()["t"].get<int>(), 4000) << "the game ended at the answer";
    }
    {
        // Escape again keeps playing; the menu's buttons take the keys again.
        TempDir data;
        const Session s = play(data, at(3000, "key escape") + at(3300, "key down") + at(3400, "key escape") +
                                         at(3600, "key return") + at(4500, "quit"));
        ASSERT_EQ(s.status, 0) << s.err;
        EXPECT_FALSE(s.find("alert_answer", {{"action", "cancelled"}}).is_null());
        const std::vector<std::string> trail{"Quit", "playNowButton"};
        EXPECT_EQ(focusTrail(s), trail);
        EXPECT_FALSE(s.find("button", {{"id", "playNowButton"}}).is_null());
    }
}

TEST(Focus, AControllerPlaysTheMenuAndStartPausesTheRun) {
    TempDir data;
    const std::string script = at(3000, "key pad_down") + at(3100, "key pad_a") + at(4500, "key pad_start") +
                               at(5000, "key pad_start") + at(5500, "quit");
    const Session s = play(data, script);
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_FALSE(s.find("button", {{"id", "playNowButton"}}).is_null());
    EXPECT_EQ(s.count("pause"), 1);
    EXPECT_EQ(s.count("resume"), 1);
}

TEST(Focus, TheResultsBeginOnTryAgain) {
    TempDir data;
    const Session first = play(data, std::string(kTapPlayNow) + "19000 quit\n");
    const Json over = first.find("game_over");
    ASSERT_FALSE(over.is_null());
    const std::int64_t shown = msOfTick(over["f"]) + 2600;
    TempDir again;
    const Session s = play(again, std::string(kTapPlayNow) + at(shown, "key down") + at(shown + 100, "key return") +
                                      at(shown + 600, "quit"));
    EXPECT_EQ(focusTrail(s), std::vector<std::string>{"tryAgainButton"});
    EXPECT_FALSE(s.find("button", {{"id", "tryAgainButton"}}).is_null());
}

}  // namespace
}  // namespace gemwood::testing
