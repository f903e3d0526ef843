// Suspend, resume and exit at every moment of the game's life.
#include <gtest/gtest.h>

#include "support/session.hpp"

namespace gemwood::testing {
namespace {

// The tick at which a run left alone loses its last heart (the same every time: a seed).
int lastHeartTick() {
    TempDir data;
    const Session s = play(data, std::string(kTapPlayNow) + "20000 quit\n");
    return s.find("hit", {{"effect", "end"}})["f"];
}

TEST(Lifecycle, SuspendAndResumeTwiceInEveryState) {
    const int end = lastHeartTick();
    ASSERT_GT(end, 98);
    struct Case {
        const char* state;
        std::string before;  // the script that reaches the state
        std::int64_t at;     // when the suspends come
        int pauses;          // pauses the suspends make
    };
    const Case cases[] = {
        {"menu", "", 1000, 0},
        {"starting", std::string(kTapPlayNow), 2800, 0},
        {"playing", std::string(kTapPlayNow), 3600, 1},
        {"paused", std::string(kTapPlayNow) + "3500 tap 240 160\n", 3700, 1},
        {"game over delay", std::string(kTapPlayNow), msOfTick(end + 1), 0},
        {"results", std::string(kTapPlayNow), msOfTick(end) + 3000, 0},
        {"options", "2100 tap 330 174\n", 2600, 0},
        {"help", "1100 tap 430 302\n", 1600, 0},
    };
    for (const auto& c : cases) {
        TempDir data;
        const std::string t = std::to_string(c.at), t1 = std::to_string(c.at + 10), t2 = std::to_string(c.at + 100),
                          t3 = std::to_string(c.at + 110), t4 = std::to_string(c.at + 400);
        Session s;
        const auto dumps = playWithDumps(data,
                                         c.before + t + " suspend\n" + t1 + " suspend\n" + t2 + " resume\n" + t3 +
                                             " resume\n" + t4 + " quit\n",
                                         {(c.at + 300) * 30 / 1000}, {}, &s);
        EXPECT_EQ(s.status, 0) << c.state << ": " << s.err;
        EXPECT_EQ(s.count("pause"), c.pauses) << c.state;
        EXPECT_EQ(s.count("resume"), 0) << c.state;  // a resume event never resumes a run
        if (c.pauses > 0) {
            int overlays = 0;
            for (const auto& o : dumps[0]["objects"]) overlays += o.value("name", "") == "pauseOverlay" ? 1 : 0;
            EXPECT_EQ(overlays, 1) << c.state;
            EXPECT_EQ(object(dumps[0], "pauseOverlay")["visible"], true) << c.state;
            EXPECT_EQ(dumps[0]["state"]["isPlaying"], false) << c.state;
        }
    }
}

TEST(Lifecycle, AnExitBetweenTheLastHeartAndTheResultsKeepsTheRunsRecords) {
    const int end = lastHeartTick();
    TempDir reference;
    const Session full = play(reference, std::string(kTapPlayNow) + "20000 quit\n");
    const Json over = full.find("game_over");
    ASSERT_FALSE(over.is_null());

    TempDir data;
    const Session s = play(data, std::string(kTapPlayNow) + std::to_string(msOfTick(end + 2)) + " exit\n20000 quit\n");
    EXPECT_EQ(s.count("game_over"), 0);  // the device quit before it
    EXPECT_EQ(data.read("SadzCtDWmK.data"), std::to_string(over["gems"].get<int>()));
    EXPECT_EQ(data.read("TiMQGcpCZv.data"), reference.read("TiMQGcpCZv.data"));
    EXPECT_EQ(data.read("nxMzUBnOeN.data"), "0");
    // Written once: the exit does not write them again when the results would have.
    int gemWrites = 0;
    for (const auto& w : s.events("write")) gemWrites += w["file"] == "SadzCtDWmK.data" ? 1 : 0;
    EXPECT_EQ(gemWrites, 1);
}

}  // namespace
}  // namespace gemwood::testing
