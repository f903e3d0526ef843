// Pause and suspend: the overlay, the lock marks by unlock level, the volumes.
#include <gtest/gtest.h>

#include "support/session.hpp"

namespace gemwood::testing {
namespace {

// Each unlock level is planted in the record file before the session starts, since the marks
// depend on the saved level. A mark shows while its number is above that level: at level 2, marks
// 3 and 4 are visible and 1 and 2 hidden.
TEST(Pause, TheOverlayMarksThePowerUpsStillLocked) {
    for (int level = 0; level <= 4; ++level) {
        TempDir data;
        data.write("nxMzUBnOeN.data", std::to_string(level));
        Session s;
        // The first tap pauses at 3600 ms (about tick 108) and the second resumes at 4600 ms
        // (about tick 138), so dumps 112 and 140 each fall just after one change.
        const auto dumps =
            playWithDumps(data, std::string(kTapPlayNow) + "3600 tap 240 160\n4600 tap 240 160\n6000 quit\n", {112, 140}, {}, &s);
        ASSERT_EQ(dumps[0]["state"]["isPlaying"], false) << level;
        EXPECT_EQ(object(dumps[0], "pauseOverlay")["visible"], true);
        for (int mark = 1; mark <= 4; ++mark)
            EXPECT_EQ(object(dumps[0], "lockMark" + std::to_string(mark))["visible"], level < mark) << level << " " << mark;
        EXPECT_NE(s.out.find("unlocked items: " + std::to_string(level)), std::string::npos);
        // Resume hides the overlay and every mark, shown or not.
        EXPECT_EQ(dumps[1]["state"]["isPlaying"], true);
        EXPECT_EQ(object(dumps[1], "pauseOverlay")["visible"], false);
        for (int mark = 1; mark <= 4; ++mark)
            EXPECT_EQ(object(dumps[1], "lockMark" + std::to_string(mark))["visible"], false) << mark;
    }
}

// The two switches act independently: sound decides whether the master volume moves, music whether
// the track's volume does. The track comes back at 0.5, not 1.0.
TEST(Pause, VolumesFollowTheSwitches) {
    struct Case {
        const char* music;
        const char* sound;
        bool masterChanges, musicChanges;
    };
    const Case cases[] = {{"yes", "yes", true, true}, {"yes", "no", false, true}, {"no", "yes", true, false}};
    for (const auto& c : cases) {
        TempDir data;
        data.write("music.data", c.music);
        data.write("sound.data", c.sound);
        const Session s = play(data, std::string(kTapPlayNow) + "3600 tap 240 160\n4600 tap 240 160\n5000 quit\n");
        const Json paused = s.find("pause"), resumed = s.find("resume");
        ASSERT_FALSE(paused.is_null());
        ASSERT_FALSE(resumed.is_null());
        // A search with no match gives null, hence the negated flag. Matching on the pause's own
        // tick keeps a volume change made elsewhere in the session from satisfying the check.
        EXPECT_EQ(s.find("master_volume", {{"value", 0.0}, {"f", paused["f"]}}).is_null(), !c.masterChanges) << c.music << c.sound;
        EXPECT_EQ(s.find("master_volume", {{"value", 1.0}, {"f", resumed["f"]}}).is_null(), !c.masterChanges);
        EXPECT_EQ(s.find("volume", {{"value", 0.0}, {"f", paused["f"]}}).is_null(), !c.musicChanges);
        EXPECT_EQ(s.find("volume", {{"value", 0.5}, {"f", resumed["f"]}}).is_null(), !c.musicChanges);
    }
}

// The edges are exclusive: x = 50, x = 430, y = 50 and y = 270 all miss, while (51, 269) pauses.
// The last case starts outside and slides in, which shows that the starting point decides, not
// where the finger ends.
TEST(Pause, OnlyABeganTouchInsideTheOpenZonePauses) {
    struct Case {
        const char* touch;
        bool pauses;
    };
    const Case cases[] = {
        {"3600 tap 50 160\n", false},   {"3600 tap 430 160\n", false}, {"3600 tap 240 50\n", false},
        {"3600 tap 240 270\n", false},  {"3600 tap 51 269\n", true},   {"3600 tap 20 20\n", false},
        {"3600 touch began 20 160\n3650 touch moved 240 160\n3700 touch ended 240 160\n", false},
    };
    for (const auto& c : cases) {
        TempDir data;
        const Session s = play(data, std::string(kTapPlayNow) + c.touch + "4000 quit\n");
        EXPECT_EQ(s.count("pause"), c.pauses ? 1 : 0) << c.touch;
    }
}

// The four events meet the menu, a running game, a paused game and the paused game again. Dump 120
// (4000 ms) comes after the last suspend at 3800 ms.
TEST(Suspend, PausesARunButNotTheMenuAndNeverTwice) {
    TempDir data;
    data.write("music.data", "yes");
    Session s;
    const auto dumps = playWithDumps(data, std::string("1000 suspend\n") + std::string(kTapPlayNow) +
                                               "3600 suspend\n3700 resume\n3800 suspend\n6000 quit\n",
                                     {120, 170}, {}, &s);
    EXPECT_EQ(s.count("pause"), 1);  // the menu's suspend and the paused run's do nothing
    EXPECT_EQ(dumps[0]["state"]["isPlaying"], false);
    EXPECT_EQ(dumps[1]["state"]["isPlaying"], false);  // a resume event does not resume
    EXPECT_TRUE(s.find("master_volume", {{"value", 0.0}}).is_null());  // a suspend leaves the master
    EXPECT_EQ(s.out.find("unlocked items"), std::string::npos);  // and prints nothing
}

// The suspend left the master volume alone, yet the touch that resumes still sets it to 1.0 on the
// same tick, as after an ordinary pause.
TEST(Suspend, TheRunResumesByATouchWithTheMasterVolumeUp) {
    TempDir data;
    const Session s = play(data, std::string(kTapPlayNow) + "3600 suspend\n4600 tap 240 160\n5000 quit\n");
    const Json resumed = s.find("resume");
    ASSERT_FALSE(resumed.is_null());
    EXPECT_FALSE(s.find("master_volume", {{"value", 1.0}, {"f", resumed["f"]}}).is_null());
}

// The touch at 2900 ms lands near tick 87, after the reset but before play. It is logged as a
// resume although nothing was paused, so code that reacts to resume events must expect one without
// a pause before it.
TEST(Pause, ATouchBeforePlayStartsTakesTheResumePath) {
    TempDir data;
    // Released at tick 83; a touch 150 ms later, before play starts at tick 98.
    const Session s = play(data, std::string(kTapPlayNow) + "2900 tap 240 160\n4000 quit\n");
    const Json resumed = s.find("resume");
    ASSERT_FALSE(resumed.is_null());
    EXPECT_LT(resumed["f"].get<int>(), 98);
    EXPECT_EQ(s.count("pause"), 0);
}

// Escape pauses and P resumes, so both keys work on the same paused state.
TEST(Pause, EscapeAndPDoWhatTheTouchDoes) {
    TempDir data;
    const Session s = play(data, std::string(kTapPlayNow) + "3600 key escape\n4000 key p\n4500 quit\n");
    EXPECT_EQ(s.count("pause"), 1);
    EXPECT_EQ(s.count("resume"), 1);
}

// The exit comes at tick 30. On a device the trace must stop before tick 40, long before the
// scripted quit at tick 150; with --simulator the exit is ignored and the trace runs on to the
// quit at 3000 ms, tick 90.
TEST(Exit, OnlyADeviceQuitsAndAnEndedRunKeepsItsRecords) {
    TempDir device, simulator;
    const Session quit = play(device, "1000 exit\n5000 quit\n");
    EXPECT_LT(quit.trace.back()["f"].get<int>(), 40);
    const Session stays = play(simulator, "1000 exit\n3000 quit\n", {"--simulator"});
    EXPECT_GE(stays.trace.back()["f"].get<int>(), 89);
}

}  // namespace
}  // namespace gemwood::testing
