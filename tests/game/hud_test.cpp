// The heads-up display's operations as a player sees them: the notice banner, the flashes,
// the points popups, the score counter and the best-score label.
#include <gtest/gtest.h>

#include "support/session.hpp"

namespace gemwood::testing {
namespace {

const std::vector<std::string> kSeekGems{"--autoplay-seek", "gem1,gem2"};

TEST(Hud, TheNoticeSlidesInHoldsTwoSecondsAndSlidesOut) {
    TempDir first;
    const Session s = play(first, "20000 quit\n", kSeekGems);
    const Json notice = s.find("notice", {{"text", "New High Score!"}});
    ASSERT_FALSE(notice.is_null());
    const std::int64_t at = notice["f"];
    TempDir data;
    const auto d = playWithDumps(data, "20000 quit\n", {at + 15, at + 31, at + 75, at + 105, at + 122}, kSeekGems);
    const double bannerMid = object(d[0], "noticeBanner")["y"];
    EXPECT_GT(bannerMid, -32);
    EXPECT_LT(bannerMid, 0);
    EXPECT_EQ(object(d[1], "noticeBanner")["y"], 0.0);  // in after one second
    EXPECT_EQ(object(d[1], "noticeText")["y"], 16.0);
    EXPECT_EQ(object(d[1], "noticeText")["text"], "New High Score!");
    EXPECT_DOUBLE_EQ(object(d[1], "noticeText")["bounds"][0].get<double>(), 34);  // left edge at 34
    EXPECT_EQ(object(d[2], "noticeBanner")["y"], 0.0);  // held for two seconds
    EXPECT_LT(object(d[3], "noticeBanner")["y"].get<double>(), 0);  // sliding out in the fourth
    EXPECT_EQ(object(d[4], "noticeBanner")["visible"], false);
    EXPECT_EQ(object(d[4], "noticeText")["visible"], false);
}

TEST(Hud, PopupsRiseFromTheCollectedObjectAndFlashesPulseTwice) {
    TempDir first;
    const Session s = play(first, "30000 quit\n", {"--autoplay-seek", "gem1,gem2,bunny1"});
    // A popup alone in its frame (two gems side by side pop up together, the later on top).
    Json popup;
    const std::vector<Json> popups = s.events("popup");
    for (std::size_t i = 0; i < popups.size() && popup.is_null(); ++i) {
        const auto sameFrame = [&](std::size_t k) { return k < popups.size() && popups[k]["f"] == popups[i]["f"]; };
        if (!sameFrame(i + 1) && (i == 0 || popups[i - 1]["f"] != popups[i]["f"])) popup = popups[i];
    }
    const Json flash = s.find("flash", {{"kind", "damage"}});
    ASSERT_FALSE(popup.is_null());
    ASSERT_FALSE(flash.is_null());
    const std::int64_t p = popup["f"], f = flash["f"];
    TempDir data;
    const auto d = playWithDumps(data, "30000 quit\n", {p, p + 7, p + 16, f, f + 3, f + 8, f + 15},
                                 {"--autoplay-seek", "gem1,gem2,bunny1"});
    const Json start = object(d[0], "gemPopup");
    EXPECT_EQ(start["text"], popup["text"]);
    EXPECT_DOUBLE_EQ(start["y"].get<double>(), popup["y"].get<double>() - 30);
    EXPECT_EQ(start["color"], Json({66, 17, 148, 255}));
    EXPECT_GT(start["outline"][4].get<double>(), 0);  // the glow that keeps the violet readable
    const Json rising = object(d[1], "gemPopup");
    EXPECT_LT(rising["y"].get<double>(), start["y"].get<double>());
    EXPECT_LT(rising["alpha"].get<double>(), 1);
    EXPECT_EQ(object(d[2], "gemPopup")["visible"], false);  // parked after 500 ms
    EXPECT_DOUBLE_EQ(object(d[2], "gemPopup")["x"].get<double>(), 500);

    // The damage flash: alpha 1 fading over 200 ms, then 0.65 over 275 ms, then hidden.
    EXPECT_EQ(object(d[3], "damageFlash")["visible"], true);
    EXPECT_NEAR(object(d[3], "damageFlash")["alpha"].get<double>(), 1.0, 1e-9);
    EXPECT_LT(object(d[4], "damageFlash")["alpha"].get<double>(), 1.0);
    EXPECT_LE(object(d[5], "damageFlash")["alpha"].get<double>(), 0.65);
    EXPECT_EQ(object(d[6], "damageFlash")["visible"], false);
}

TEST(Hud, TheCounterIsRightAlignedAndTheBestLabelKeepsItsLeftEdge) {
    TempDir data;
    data.write("TiMQGcpCZv.data", "1234567");
    const auto d = playWithDumps(data, std::string(kTapPlayNow) + "4000 quit\n", {76, 100});
    // The stored best with separators, at half scale, its left edge at x 25.
    EXPECT_EQ(object(d[0], "bestLabel")["text"], "1,234,567");
    EXPECT_DOUBLE_EQ(object(d[0], "bestLabel")["bounds"][0].get<double>(), 25);
    EXPECT_DOUBLE_EQ(object(d[0], "bestLabel")["y"].get<double>(), 10);
    EXPECT_EQ(object(d[0], "bestLabel")["outline"][0], 255);  // black text in a light ring
    // The plate, wide enough for seven digits beside its gem, from screen x 8 to 208.
    const Json counter = object(d[1], "scoreCounter");
    EXPECT_DOUBLE_EQ(counter["bounds"][0].get<double>(), 8);
    EXPECT_DOUBLE_EQ(counter["bounds"][2].get<double>(), 208);
    EXPECT_EQ(d[1]["state"]["score"], 0);
    EXPECT_EQ(object(d[1], "difficultyLabel")["text"], "Medium");
    EXPECT_NEAR(object(d[1], "difficultyLabel")["bounds"][2].get<double>(), 460, 1e-9);
}

}  // namespace
}  // namespace gemwood::testing
