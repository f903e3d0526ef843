// Hazards, hearts and collectibles, reached by the autoplay bot steering to a target as a
// player would.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/session.hpp"

namespace gemwood::testing {
namespace {

// Lets the bot play from the menu, steering to `targets`, for `ms` of game time.
Session seek(const TempDir& data, const std::string& targets, std::int64_t ms = 60000,
             std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--autoplay-seek", targets};
    args.insert(args.end(), extra.begin(), extra.end());
    return play(data, std::to_string(ms) + " quit\n", args);
}

// The hearts the player had when `event` happened (a hit is traced before its effects).
int heartsBefore(const Session& s, const Json& event) {
    int hearts = 2;
    for (const auto& e : s.trace) {
        if (e == event) break;
        if (e["ev"] == "hearts") hearts = e["value"];
    }
    return hearts;
}

std::int64_t scoreBefore(const Session& s, const Json& event) {
    std::int64_t score = 0;
    for (const auto& e : s.trace) {
        if (e["f"] >= event["f"]) break;
        if (e["ev"] == "score") score = e["value"];
    }
    return score;
}

// Every hit of `by` in the session, with the hearts it found.
struct Hit {
    Json event;
    int hearts;
};
std::vector<Hit> hitsBy(const Session& s, std::string_view by) {
    std::vector<Hit> out;
    for (const auto& e : s.events("hit"))
        if (e["by"] == by) out.push_back(Hit{e, heartsBefore(s, e)});
    return out;
}

TEST(Hearts, TheBombEndsTheRunOnMediumAndHardButCostsOneHeartOnEasy) {
    struct Case {
        const char* difficulty;
        const char* fromTwoHearts;
    };
    const Case cases[] = {{"0", "end"}, {"2", "end"}, {"1", "heart"}};
    for (const auto& c : cases) {
        TempDir data;
        data.write("difficulty.data", c.difficulty);
        const Session s = seek(data, "bomb");
        const auto hits = hitsBy(s, "bomb");
        ASSERT_FALSE(hits.empty()) << c.difficulty;
        bool sawTwo = false;
        for (const auto& h : hits) {
            if (h.hearts == 2) {
                sawTwo = true;
                EXPECT_EQ(h.event["effect"], c.fromTwoHearts) << c.difficulty;
            } else if (h.hearts == 1) {
                EXPECT_EQ(h.event["effect"], "end") << c.difficulty;
            }
            // Every bomb contact that is not absorbed plays its sound.
            EXPECT_FALSE(s.find("sound", {{"name", "bomb.caf"}, {"f", h.event["f"]}}).is_null());
        }
        EXPECT_TRUE(sawTwo) << c.difficulty;
    }
}

TEST(Hearts, TheBigEnemyCostsAHeartAndUpToAThousandPoints) {
    for (const char* difficulty : {"0", "1"}) {
        TempDir data;
        data.write("difficulty.data", difficulty);
        const Session s = seek(data, "bigEnemy", 120000);
        const auto hits = hitsBy(s, "bigEnemy");
        bool checked = false;
        for (const auto& h : hits) {
            if (h.hearts != 2) continue;
            EXPECT_EQ(h.event["effect"], "heart");
            const std::int64_t penalty = std::string(difficulty) == "1" ? 400 : 1000;
            const Json after = s.find("score", {{"f", h.event["f"]}});
            ASSERT_FALSE(after.is_null());
            EXPECT_EQ(after["value"], std::max<std::int64_t>(0, scoreBefore(s, h.event) - penalty)) << difficulty;
            checked = true;
        }
        EXPECT_TRUE(checked) << "no hit with two hearts on " << difficulty;
    }
}

TEST(Hearts, ThePondAndTheBunniesCostAHeartThenEndTheRun) {
    TempDir data;
    const Session s = seek(data, "pond,bunny1,bunny2,bunny3", 120000);
    int seen = 0;
    for (const char* by : {"pond", "bunny1", "bunny2", "bunny3"}) {
        for (const auto& h : hitsBy(s, by)) {
            ++seen;
            EXPECT_EQ(h.event["effect"], h.hearts == 2 ? "heart" : "end") << by;
            // A hit with no heart left (in the 200 ms before the game over) does nothing.
            EXPECT_NE(h.hearts, 0) << by;
        }
    }
    EXPECT_GE(seen, 4);
    // Each run ends once: as many game overs as runs that lost their last heart.
    int ends = 0, resets = 0;
    bool ended = false;
    for (const auto& e : s.trace) {
        if (e["ev"] == "run" && e["op"] == "reset") {
            ended = false;
            ++resets;
        }
        if (e["ev"] == "hit" && e["effect"] == "end" && !ended) {
            ended = true;
            ++ends;
        }
    }
    EXPECT_EQ(s.count("game_over"), ends);
    EXPECT_GE(resets, 2);
}

TEST(Collectibles, PointsOfGemsAndStars) {
    TempDir data;
    const Session s = seek(data, "gem1,gem2,star", 90000);
    const auto collects = s.events("collect");
    ASSERT_FALSE(collects.empty());
    // The first gem of a run (level 1, no combo) scores 11.
    EXPECT_EQ(collects[0]["what"], "gem");
    EXPECT_EQ(collects[0]["points"], 11);
    bool sawCombo = false, sawStar = false;
    for (const auto& e : collects) {
        const int points = e["points"];
        if (e["what"] == "gem") {
            // 10 + 100 x the combo before the gem + the level (1 and up, one per tree cycle).
            const int level = (points - 10) % 100;
            EXPECT_GE(level, 1) << points;
            EXPECT_LT(level, 60) << points;
            sawCombo = sawCombo || points >= 211;
        } else if (e["what"] == "star") {
            // 10 x the level; the first star comes with the second tick of the world clock.
            sawStar = true;
            EXPECT_EQ(points % 10, 0);
            EXPECT_GE(points, 20);
        }
    }
    EXPECT_TRUE(sawCombo);
    EXPECT_TRUE(sawStar);
}

}  // namespace
}  // namespace gemwood::testing

namespace gemwood::testing {
namespace {

TEST(PowerUps, ProtectionAbsorbsOrDestroysAndEachKindSaysSo) {
    // All four kinds unlocked; the bot goes for the power-ups and the gems.
    TempDir data;
    data.write("nxMzUBnOeN.data", "4");
    const Session s = play(data, "200000 quit\n", {"--autoplay-seek", "powerUp,gem1,gem2", "--seed", "5"});
    const std::map<std::string, std::string> notices{{"fire", "Enemies Destroyed +300"}, {"invisible", "Invincibility +300"},
                                                     {"electro", "Destroy on Contact +300"}, {"heart", "Extra Heart Earned +300"}};
    std::set<std::string> kinds;
    for (const auto& p : s.events("powerup")) {
        kinds.insert(p["kind"]);
        EXPECT_FALSE(s.find("notice", {{"text", notices.at(p["kind"])}, {"f", p["f"]}}).is_null()) << p["kind"];
    }
    EXPECT_GE(kinds.size(), 3u);
    // A protected hit follows a pickup of the right kind, still in force, and a destroyed
    // enemy pays its points in the same tick.
    std::string protection;
    int destroyed = 0;
    for (const auto& e : s.trace) {
        if (e["ev"] == "powerup" && (e["kind"] == "invisible" || e["kind"] == "electro"))
            protection = protection == "electro" && e["kind"] == "invisible" ? "electro" : std::string(e["kind"]);
        if (e["ev"] == "run" && e["op"] == "reset") protection.clear();
        if (e["ev"] != "hit") continue;
        if (e["effect"] == "destroyed") {
            ++destroyed;
            EXPECT_EQ(protection, "electro") << e;
            const int points = e["by"] == "bigEnemy" ? 300 : 200;
            const Json after = s.find("score", {{"f", e["f"]}});
            ASSERT_FALSE(after.is_null());
            EXPECT_GE(after["value"].get<std::int64_t>(), scoreBefore(s, e) + points) << e;
        }
        if (e["effect"] == "absorbed") {
            EXPECT_FALSE(protection.empty()) << e;
        }
    }
    EXPECT_GE(destroyed, 1);
}

}  // namespace
}  // namespace gemwood::testing
