// The bot as a player: it plans its steering well enough to last, and no run starts with a
// heart lost.
#include <gtest/gtest.h>

#include "support/session.hpp"

namespace gemwood::testing {
namespace {

TEST(Autoplay, LastsLikeAGoodPlayerAndLosesNoHeartInARunsFirstSeconds) {
    int gameOvers = 0, runs = 0;
    for (const char* seed : {"1", "2", "3"}) {
        SCOPED_TRACE(seed);
        TempDir data;
        data.write("difficulty.data", "0");  // medium
        const Session s = play(data, "600000 quit\n", {"--autoplay-focused", "--seed", seed});
        ASSERT_EQ(s.status, 0) << s.err;
        std::int64_t start = -1;
        int hearts = 2;
        for (const auto& e : s.trace) {
            if (e["ev"] == "run" && e["op"] == "start") {
                start = e["f"];
                hearts = 2;
                ++runs;
            } else if (e["ev"] == "hearts" && start >= 0) {
                const int now = e["value"];
                EXPECT_FALSE(now < hearts && e["f"].get<std::int64_t>() - start <= 90) << "a heart lost at frame " << e["f"];
                hearts = now;
            }
        }
        gameOvers += s.count("game_over");
    }
    // Thirty game minutes on medium: a careless player ends a run every few seconds.
    EXPECT_GE(runs, 3);
    EXPECT_LE(gameOvers, 12) << "the runs last " << 1800 / std::max(gameOvers, 1) << " s on average";
}

}  // namespace
}  // namespace gemwood::testing
