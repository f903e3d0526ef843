// The soak's report of the rules of play it exercised.
#include <gtest/gtest.h>

#include <regex>

#include "support/session.hpp"

namespace gemwood::testing {
namespace {

// The count the report gives for `label`, or -1 when it has no such line.
int reported(const std::string& out, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("\n  " + label + " +([0-9]+)\n"))) return -1;
    return std::stoi(m[1]);
}

TEST(RuleReport, CountsWhatTheTraceShowsAndFailsOnARuleThatNeverHappened) {
    // A few minutes of the bot: runs, pauses and game overs, but far from every rule.
    TempDir data;
    const Session s = play(data, "150000 quit\n", {"--autoplay", "--seed", "11", "--rule-report"});
    EXPECT_EQ(s.status, 1) << s.out;
    const auto never = s.out.find("\nnever exercised: ");
    ASSERT_NE(never, std::string::npos) << s.out;
    EXPECT_NE(s.out.find("scene creditsScreen", never), std::string::npos);
    EXPECT_EQ(reported(s.out, "scene creditsScreen"), 0);
    EXPECT_EQ(reported(s.out, "game over"), s.count("game_over"));
    EXPECT_EQ(reported(s.out, "pause"), s.count("pause"));
    int shown = 0, firstCheckpoints = 0;
    for (const auto& e : s.events("scene")) shown += e["name"] == "maingame" && e["op"] == "shown";
    for (const auto& e : s.events("checkpoint")) firstCheckpoints += e["n"] == 1;
    EXPECT_EQ(reported(s.out, "scene maingame"), shown);
    EXPECT_EQ(reported(s.out, "checkpoint 1"), firstCheckpoints);
    EXPECT_GT(firstCheckpoints, 0) << "too short a session to count anything";
    EXPECT_GT(s.count("pause"), 0) << "too short a session to count anything";
}

}  // namespace
}  // namespace gemwood::testing
