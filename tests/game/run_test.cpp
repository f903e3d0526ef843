// The scrolling run: what the world, the player and the clock do frame by frame.
#include <gtest/gtest.h>

#include <cmath>

#include "support/session.hpp"

namespace gemwood::testing {
namespace {

// The play button is released at tick 83 (the tap at 2700 ms ends 50 ms later). From the
// reset the world stands still until play starts 500 ms later, at tick 98, the run's first
// moving frame.
constexpr std::int64_t kResetTick = 83;
constexpr std::int64_t kStartTick = 98;

double y(const Json& dump, std::string_view name) { return object(dump, name)["y"].get<double>(); }
double x(const Json& dump, std::string_view name) { return object(dump, name)["x"].get<double>(); }

TEST(RunStart, TheFirstMovingFrameParksWhatTheResetPlacedBelowTheScreen) {
    TempDir data;
    Session s;
    const auto dumps = playWithDumps(data, std::string(kTapPlayNow) + "4000 quit\n", {kResetTick, kStartTick - 1, kStartTick}, {}, &s);
    // Neither the menu's scrolling nor play: the reset's places hold until play starts.
    for (const Json* waiting : {&dumps[0], &dumps[1]}) {
        const Json& w = *waiting;
        ASSERT_EQ(w["state"]["isAttract"], false) << s.err;
        EXPECT_EQ(w["state"]["isPlaying"], false);
        EXPECT_DOUBLE_EQ(y(w, "grass1"), 350);
        EXPECT_DOUBLE_EQ(y(w, "gem1"), 420);
        EXPECT_DOUBLE_EQ(y(w, "left1"), 32);
        EXPECT_DOUBLE_EQ(w["state"]["gameMoveSpeed"], -7.7);
        EXPECT_EQ(w["state"]["hearts"], 2);
        EXPECT_EQ(object(w, "player")["visible"], true);
    }

    const Json& first = dumps[2];
    EXPECT_EQ(first["state"]["isPlaying"], true);
    EXPECT_EQ(first["state"]["isAttract"], false);
    for (const char* tuft : {"grass1", "grass2", "grass3"}) EXPECT_DOUBLE_EQ(y(first, tuft), -30) << tuft;
    EXPECT_DOUBLE_EQ(y(first, "gem1"), -100);
    EXPECT_DOUBLE_EQ(y(first, "gem2"), -100);
    EXPECT_DOUBLE_EQ(y(first, "bomb"), -339);
    EXPECT_DOUBLE_EQ(y(first, "bigEnemy"), -580);
    EXPECT_DOUBLE_EQ(y(first, "pond"), -180);
    // Not on the move: they stay where the reset put them.
    EXPECT_DOUBLE_EQ(y(first, "powerUp"), 520);
    EXPECT_DOUBLE_EQ(y(first, "checkpoint"), 600);
    EXPECT_DOUBLE_EQ(y(first, "star"), 720);
    EXPECT_DOUBLE_EQ(y(first, "bunny1"), -180);  // parked on the first playing frame
    EXPECT_NEAR(y(first, "left1"), 32 + 7.7, 1e-9);
    EXPECT_FALSE(s.find("run", {{"op", "start"}}).is_null());
    EXPECT_EQ(s.find("run", {{"op", "start"}})["f"], kStartTick);
}

TEST(RunStart, StripsWrapOnTheirFramesAtMediumSpeed) {
    // The first wraps come on the 12th (right2), 25th (left2), 59th (right1) and 71st (left1)
    // moving frames.
    struct Wrap {
        const char* strip;
        std::int64_t frame;
        double from;
    };
    const Wrap wraps[] = {{"right2", 12, 484}, {"left2", 25, 388}, {"right1", 59, 128}, {"left1", 71, 32}};
    std::vector<std::int64_t> ticks;
    for (const auto& w : wraps) {
        ticks.push_back(kStartTick + w.frame - 2);
        ticks.push_back(kStartTick + w.frame - 1);
    }
    TempDir data;
    const auto dumps = playWithDumps(data, std::string(kTapPlayNow) + "6000 quit\n", ticks);
    for (std::size_t i = 0; i < std::size(wraps); ++i) {
        const auto& w = wraps[i];
        EXPECT_NEAR(y(dumps[2 * i], w.strip), w.from + 7.7 * static_cast<double>(w.frame - 1), 1e-6) << w.strip;
        EXPECT_DOUBLE_EQ(y(dumps[2 * i + 1], w.strip), -128) << w.strip;
    }
    EXPECT_EQ(dumps.back()["state"]["treeCycles"], 2);
}

TEST(WorldClock, OneCycleOfTheFirstStripTakesItsFramesAtEachSpeed) {
    struct Case {
        const char* difficulty;
        bool attract;
        std::int64_t frames;
    };
    // -128 to past 576: 92 frames at -7.7, 97 at -7.3, 87 at -8.1, 229 behind the menu (-3.08).
    const Case cases[] = {{"0", false, 92}, {"1", false, 97}, {"2", false, 87}, {"0", true, 229}};
    for (const auto& c : cases) {
        TempDir data;
        data.write("difficulty.data", c.difficulty);
        // Dump every frame of a long stretch and find two consecutive wraps of left1.
        std::vector<std::int64_t> ticks;
        const std::int64_t from = c.attract ? 1 : kStartTick, to = from + 2 * c.frames + 80;
        for (std::int64_t t = from; t <= to; ++t) ticks.push_back(t);
        const std::string script = c.attract ? "20000 quit\n" : std::string(kTapPlayNow) + "30000 quit\n";
        const auto dumps = playWithDumps(data, script, ticks);
        std::vector<std::int64_t> wrapTicks;
        for (std::size_t i = 1; i < dumps.size(); ++i)
            if (dumps[i]["state"]["treeCycles"] != dumps[i - 1]["state"]["treeCycles"]) wrapTicks.push_back(ticks[i]);
        ASSERT_GE(wrapTicks.size(), 2u) << c.difficulty;
        EXPECT_EQ(wrapTicks[1] - wrapTicks[0], c.frames) << c.difficulty << (c.attract ? " attract" : "");
    }
}

TEST(Tilt, EachReadingMovesBySensitivityTimesGravityOnlyWhilePlaying) {
    struct Case {
        const char* level;
        double perReading;  // units per reading at -0.2 g
    };
    const Case cases[] = {{"5", 7.4}, {"1", 3.8}, {"3", 5.0}, {"9", 5.0}};  // an unknown level plays at 25
    for (const auto& c : cases) {
        TempDir data;
        data.write("tilt.data", c.level);
        // Tilting from 2000 ms: nothing moves before play starts at tick 98.
        const auto dumps = playWithDumps(data, std::string(kTapPlayNow) + "2000 tilt -0.2\n8000 quit\n", {97, 100, 105});
        EXPECT_DOUBLE_EQ(x(dumps[0], "player"), 240) << c.level;
        // Readings 244..255 fall due between ticks 100 and 105 (reading k at k * 1000/73 ms).
        const double moved = x(dumps[2], "player") - x(dumps[1], "player");
        EXPECT_NEAR(moved, 12 * c.perReading, 1e-9) << c.level;
        EXPECT_DOUBLE_EQ(y(dumps[2], "player"), 195);
    }
}

TEST(Tilt, TheWrapComesBeforeTheMove) {
    // Tilting hard left takes the character past the left edge; the next reading puts it at 479
    // and then moves it.
    TempDir data;
    data.write("tilt.data", "3");
    std::vector<std::int64_t> ticks;
    for (std::int64_t t = 99; t <= 160; ++t) ticks.push_back(t);
    const auto dumps = playWithDumps(data, std::string(kTapPlayNow) + "3300 tilt 0.5\n8000 quit\n", ticks);
    bool sawWrap = false;
    for (std::size_t i = 1; i < dumps.size(); ++i) {
        const double before = x(dumps[i - 1], "player"), after = x(dumps[i], "player");
        if (after > before + 100) {
            sawWrap = true;
            EXPECT_LE(before, 0 + 12.5 * 3);  // at or just past the left edge
            EXPECT_LT(after, 479);            // wrapped to 479, then moved left by the readings
        }
    }
    EXPECT_TRUE(sawWrap);
}

TEST(Player, FramesSwapEvery150MsOnlyWhilePlaying) {
    TempDir data;
    std::vector<std::int64_t> ticks;
    for (std::int64_t t = 60; t <= 130; ++t) ticks.push_back(t);
    const auto dumps = playWithDumps(data, std::string(kTapPlayNow) + "5000 quit\n", ticks);
    int swapsBeforePlay = 0, swapsInPlay = 0;
    for (std::size_t i = 1; i < dumps.size(); ++i) {
        const bool swapped = object(dumps[i], "player")["frame"] != object(dumps[i - 1], "player")["frame"];
        (ticks[i] <= kStartTick ? swapsBeforePlay : swapsInPlay) += swapped ? 1 : 0;
    }
    EXPECT_EQ(swapsBeforePlay, 0);
    // 32 ticks of play, about 1067 ms: seven swaps of 150 ms.
    EXPECT_EQ(swapsInPlay, 7);
}

}  // namespace
}  // namespace gemwood::testing
