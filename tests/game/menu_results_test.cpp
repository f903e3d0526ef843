// The way into a run and out of it: the menu's slide-in, play now, the game over and the
// results with the records they write.
#include <gtest/gtest.h>

#include <map>

#include "support/session.hpp"

namespace gemwood::testing {
namespace {

TEST(Menu, SlidesInOverTheIdlingWorld) {
    TempDir data;
    const auto dumps = playWithDumps(data, "3000 quit\n", {1, 76});
    const Json& start = dumps[0];
    EXPECT_EQ(object(start, "player")["visible"], false);
    EXPECT_EQ(object(start, "scoreCounter")["visible"], false);
    EXPECT_EQ(object(start, "bestLabel")["visible"], true);
    EXPECT_NEAR(start["state"]["gameMoveSpeed"].get<double>(), 0.4 * -7.7, 1e-12);
    struct Place {
        const char* name;
        double x, y;
    };
    // After 2500 ms every slide-in tween has ended.
    const Place places[] = {{"quickStartBanner", 240, 84}, {"playNowButton", 240, 248}, {"openfeintButton", 150, 174},
                            {"themesButton", 330, 174},    {"helpButton", 480, 320}};
    for (const auto& p : places) {
        const Json o = object(dumps[1], p.name);
        EXPECT_DOUBLE_EQ(o["x"].get<double>(), p.x) << p.name;
        EXPECT_DOUBLE_EQ(o["y"].get<double>(), p.y) << p.name;
        EXPECT_EQ(o["visible"], true) << p.name;
    }
    EXPECT_EQ(object(dumps[1], "helpButton")["ref"], "bottomRight");
    EXPECT_EQ(object(dumps[1], "playNowButton")["isActive"], true);
    EXPECT_DOUBLE_EQ(object(dumps[1], "topBar")["bounds"][3].get<double>(), 0);
    EXPECT_DOUBLE_EQ(object(dumps[1], "bottomBar")["bounds"][1].get<double>(), 320);
}

TEST(Menu, PlayNowAcceptsOneReleaseAndTheMenuIsGone1200MsLater) {
    TempDir data;
    data.write("music.data", "yes");
    Session s;
    // Released at tick 83; a second tap on the button while it sinks away does nothing.
    const auto dumps = playWithDumps(data, "2700 tap 240 248\n2850 tap 240 240\n5000 quit\n", {84, 118, 119}, {}, &s);
    EXPECT_EQ(s.count("run"), 2);  // one reset, one start
    EXPECT_EQ(object(dumps[0], "playNowButton")["isActive"], false);
    EXPECT_TRUE(hasObject(dumps[1], "playNowButton"));
    for (const char* gone : {"playNowButton", "quickStartBanner", "themesButton", "helpButton"})
        EXPECT_FALSE(hasObject(dumps[2], gone)) << gone;
    EXPECT_EQ(object(dumps[2], "openfeintButton")["visible"], false);  // kept for the results
    EXPECT_EQ(object(dumps[2], "scoreCounter")["visible"], true);
    // The theme's music replaces the menu music, fading in at half volume; the footsteps loop.
    const Json music = s.find("sound", {{"name", "gamemusic3.mp3"}});
    ASSERT_FALSE(music.is_null());
    EXPECT_EQ(music["fade_ms"], 4000);
    EXPECT_EQ(music["loops"], -1);
    EXPECT_FALSE(s.find("sound", {{"name", "footsteps.mp3"}, {"loops", -1}}).is_null());
    EXPECT_FALSE(s.find("ad_request", {{"op", "hide"}}).is_null());
}

TEST(Menu, SoundsAndMusicOffPlayNothing) {
    TempDir data;
    data.write("sound.data", "no");
    const Session s = play(data, std::string(kTapPlayNow) + "4000 quit\n");
    EXPECT_EQ(s.count("sound"), 0);
    EXPECT_EQ(s.count("run"), 2);
}

// A run left alone ends quickly: the hopping enemies home in on the player.
Session runToResults(const TempDir& data, std::int64_t untilMs = 20000) {
    return play(data, std::string(kTapPlayNow) + std::to_string(untilMs) + " quit\n");
}

TEST(Results, GameOverWritesTheRecordsOnceAndSlidesInThePanel) {
    TempDir data;
    const Session s = runToResults(data);
    ASSERT_EQ(s.count("game_over"), 1) << s.err;
    const Json over = s.find("game_over"), results = s.find("results");
    EXPECT_EQ(results["f"], over["f"]);  // no unlock: the results at once
    EXPECT_EQ(results["announcement"], "");
    const Json end = s.find("hit", {{"effect", "end"}});
    EXPECT_EQ(over["f"].get<int>() - end["f"].get<int>(), 6);  // 200 ms after the last heart
    const std::int64_t score = over["score"];
    // Records of the medium-and-hard group, in their order; a first best is always beaten.
    std::vector<std::string> written;
    for (const auto& w : s.events("write"))
        if (w["f"] == over["f"]) written.push_back(w["file"]);
    const bool bestBeaten = score > 0;
    std::vector<std::string> expected;
    if (bestBeaten) expected.push_back("TiMQGcpCZv.data");
    expected.push_back("SadzCtDWmK.data");
    if (over["bestCombo"].get<int>() > 0) expected.push_back("UVIMSPUuCb.data");
    expected.push_back("nxMzUBnOeN.data");
    expected.push_back("stats.data");  // the lifetime stats, after the records
    EXPECT_EQ(written, expected);
    EXPECT_EQ(data.read("SadzCtDWmK.data"), std::to_string(over["gems"].get<int>()));
    EXPECT_EQ(s.count("ad_request"), 3);  // main at build, hide at play, game at the results
    EXPECT_FALSE(s.find("ad_request", {{"kind", "game"}}).is_null());
}

TEST(Results, AScoreEqualToTheBestIsNoNewBestAndNoGemsStillWritesTheGems) {
    TempDir first;
    const Session s1 = runToResults(first);
    ASSERT_EQ(s1.count("game_over"), 1);
    const std::int64_t score = s1.find("game_over")["score"];

    TempDir data;
    data.write("TiMQGcpCZv.data", std::to_string(score));
    data.write("SadzCtDWmK.data", "40");
    const auto dumps = playWithDumps(data, std::string(kTapPlayNow) + "19000 quit\n", {560});
    const Json& d = dumps[0];
    EXPECT_EQ(d["state"]["bestScore"], score);
    EXPECT_EQ(data.read("TiMQGcpCZv.data"), std::to_string(score));
    EXPECT_EQ(object(d, "highScoreMarker")["visible"], false);
    const Json over = s1.find("game_over");
    EXPECT_EQ(data.read("SadzCtDWmK.data"), std::to_string(40 + over["gems"].get<int>()));
    EXPECT_EQ(object(d, "finalScoreText")["text"], std::to_string(score));
    EXPECT_EQ(object(d, "highComboText")["text"], "High Gem Combo: " + std::to_string(over["bestCombo"].get<int>()));
}

TEST(Results, EasyHasItsOwnRecordsMediumAndHardShareTheirs) {
    TempDir easy;
    easy.write("difficulty.data", "1");
    runToResults(easy);
    EXPECT_TRUE(easy.exists("sOfvDxAlkH.data"));
    EXPECT_FALSE(easy.exists("SadzCtDWmK.data"));
    EXPECT_EQ(easy.read("neiEFXdaiLIa.data"), "0");

    TempDir shared;
    shared.write("difficulty.data", "2");
    const Session hard = runToResults(shared);
    const int hardGems = hard.find("game_over")["gems"];
    shared.write("difficulty.data", "0");
    const Session medium = runToResults(shared);
    EXPECT_EQ(shared.read("SadzCtDWmK.data"), std::to_string(hardGems + medium.find("game_over")["gems"].get<int>()));
    EXPECT_FALSE(shared.exists("sOfvDxAlkH.data"));
}

TEST(Results, TryAgainStartsAFreshRunAndIsReArmed1200MsAfterTheReset) {
    TempDir data;
    const Session s = runToResults(data);
    const int over = s.find("game_over")["f"];
    // Try again has slid in 2500 ms after the results; tap it, then again at once.
    const std::int64_t tapMs = msOfTick(over) + 2600;
    const std::string script = std::string(kTapPlayNow) + std::to_string(tapMs) + " tap 240 248\n" +
                               std::to_string(tapMs + 100) + " tap 240 240\n" + std::to_string(tapMs + 3000) + " quit\n";
    const std::int64_t resetTick = (tapMs + 50) * 30 / 1000 + 1;
    Session again;
    const auto dumps = playWithDumps(data, script, {resetTick, resetTick + 35, resetTick + 36}, {}, &again);
    EXPECT_EQ(again.count("run"), 4) << "two resets and two starts";
    EXPECT_EQ(object(dumps[0], "tryAgainButton")["isActive"], false);
    EXPECT_EQ(object(dumps[1], "tryAgainButton")["isActive"], false);
    EXPECT_EQ(object(dumps[2], "tryAgainButton")["isActive"], true);
    EXPECT_EQ(object(dumps[2], "tryAgainButton")["visible"], false);
    EXPECT_EQ(dumps[0]["state"]["hearts"], 2);
    EXPECT_EQ(object(dumps[0], "heart1")["alpha"], 1.0);
    int builds = 0;
    for (const auto& e : again.events("scene")) builds += e["op"] == "new" ? 1 : 0;
    EXPECT_EQ(builds, 1);  // the same scene: nothing rebuilt
}

TEST(Results, TheMenuButtonRebuildsTheSceneThroughTheReloadScene) {
    TempDir data;
    const Session s = runToResults(data);
    const int over = s.find("game_over")["f"];
    const std::int64_t tapMs = msOfTick(over) + 3000;  // the menu button's bottom-left corner at (0, 320)
    const Session again = play(data, std::string(kTapPlayNow) + std::to_string(tapMs) + " tap 40 300\n" +
                                         std::to_string(tapMs + 1000) + " quit\n");
    const Json reload = again.find("scene", {{"name", "gotomainmenu"}, {"op", "new"}});
    const Json rebuilt = again.find("scene", {{"name", "maingame"}, {"op", "new"}, {"f", reload["f"].get<int>() + 8}});
    ASSERT_FALSE(reload.is_null());
    EXPECT_FALSE(again.find("scene", {{"name", "maingame"}, {"op", "clean"}, {"f", reload["f"].get<int>() + 1}}).is_null());
    ASSERT_FALSE(rebuilt.is_null()) << "250 ms later";
    // The new scene reads its value files again and asks for the menu's advertisement again.
    int readsAfter = 0;
    for (const auto& r : again.events("read")) readsAfter += r["f"] == rebuilt["f"] ? 1 : 0;
    EXPECT_EQ(readsAfter, 17);  // the ten of the Settings, the six comfort settings, the stats
    EXPECT_EQ(again.find("ad_request", {{"kind", "main"}, {"f", rebuilt["f"]}}).is_null(), false);
}

}  // namespace
}  // namespace gemwood::testing

namespace gemwood::testing {
namespace {

TEST(Results, AnUnlockIsAnnouncedForFourSecondsBeforeTheResults) {
    // The bot's first run from a first launch climbs through several unlock levels.
    TempDir data;
    const Session s = play(data, "200000 quit\n", {"--autoplay-focused", "--seed", "5"});
    const Json over = s.find("game_over");
    ASSERT_FALSE(over.is_null()) << "the bot's first run did not end";
    const std::map<int, std::pair<std::string, int>> announced{
        {1, {"unlocked-fire.png", 10000}}, {2, {"unlocked-invisible.png", 20000}},
        {3, {"unlocked-electro.png", 50000}}, {4, {"unlocked-heart.png", 70000}}};
    int passed = 0, level = 0;
    for (const auto& u : s.events("unlock")) {
        if (u["f"] > over["f"]) break;
        ++passed;
        level = u["level"];
    }
    ASSERT_GE(passed, 2) << "the first run no longer passes two unlock levels";
    // Only the latest level is announced, 4000 ms before the results.
    Json results;
    for (const auto& e : s.events("results"))
        if (results.is_null() && e["f"] > over["f"]) results = e;
    ASSERT_FALSE(results.is_null());
    EXPECT_EQ(results["announcement"], announced.at(level).first);
    EXPECT_EQ(results["f"].get<int>() - over["f"].get<int>(), 120);
    EXPECT_GE(over["score"].get<int>(), announced.at(level).second);
    EXPECT_EQ(data.read("nxMzUBnOeN.data"), std::to_string(level));
}

}  // namespace
}  // namespace gemwood::testing
