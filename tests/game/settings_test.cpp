// The game scene's settings, read from the value files as the scene is built.
#include <gtest/gtest.h>

#include "support/session.hpp"

namespace gemwood::testing {
namespace {

// Plays one scripted session on `data` and returns the parsed state dump. The dump goes to a
// directory of its own, apart from the value files under test. Dump and quit share script time
// 100, so their order in the script matters. Pass `session` to look at the events and console
// output as well.
Json stateAfterBuild(const TempDir& data, Session* session = nullptr) {
    TempDir io;
    const auto dump = io.path() / "dump.json";
    Session s = play(data, "100 dump " + dump.string() + "\n100 quit\n");
    EXPECT_EQ(s.status, 0) << s.err;
    if (session) *session = s;
    return readJson(dump);
}

TEST(Settings, FirstLaunchDefaults) {
    TempDir data;
    const Json d = stateAfterBuild(data);
    EXPECT_EQ(d["scene"], "maingame");
    const Json& st = d["state"];
    EXPECT_EQ(st["difficulty"], "medium");
    EXPECT_DOUBLE_EQ(st["defaultMoveSpeed"], -7.7);
    // The dump shows the slowed speed, -3.08, and -3.08 / 0.4 gives back -7.7.
    EXPECT_DOUBLE_EQ(st["gameMoveSpeed"].get<double>() / 0.4, -7.7);  // the menu idles at 0.4 times the speed
    EXPECT_EQ(st["gameTheme"], "classic");
    EXPECT_EQ(st["gameChar"], "d");
    EXPECT_EQ(st["tiltSpeed"], "3");
    EXPECT_EQ(st["musicOn"], false);
    EXPECT_EQ(st["soundsOn"], true);
    for (const char* record : {"bestScore", "lifeGems", "highCombo", "unlockedItems", "oldUnlocked"})
        EXPECT_EQ(st[record], 0) << record;
}

TEST(Settings, DifficultyPicksSpeedAndRecordGroup) {
    struct Case {
        const char* stored;
        const char* difficulty;
        double speed;
        // Only this file is seeded, so finding 4200 in the state proves which record group was
        // read. Medium and hard share one group, easy has its own.
        const char* bestScoreFile;
    };
    // An unknown text keeps easy and its records, and scrolls down at easy's speed.
    const Case cases[] = {{"0", "medium", -7.7, "TiMQGcpCZv.data"},
                          {"1", "easy", -7.3, "TpjixLATIZ.data"},
                          {"2", "hard", -8.1, "TiMQGcpCZv.data"},
                          {"3", "easy", -7.3, "TpjixLATIZ.data"},
                          {"", "easy", -7.3, "TpjixLATIZ.data"}};
    for (const auto& c : cases) {
        TempDir data;
        data.write("difficulty.data", c.stored);
        data.write(c.bestScoreFile, "4200");
        Session s;
        // Held by value, since the Json that the call returns dies at the end of the statement.
        const Json st = stateAfterBuild(data, &s)["state"];
        EXPECT_EQ(st["difficulty"], c.difficulty) << c.stored;
        EXPECT_DOUBLE_EQ(st["defaultMoveSpeed"], c.speed) << c.stored;
        EXPECT_EQ(st["bestScore"], 4200) << c.stored;
        // The console names the difficulty in effect, not the stored text: a stored "3" prints
        // "difficulty: easy".
        EXPECT_NE(s.out.find(std::string("difficulty: ") + c.difficulty), std::string::npos);
        EXPECT_EQ(data.read("difficulty.data"), c.stored);  // never rewritten by the game scene
    }
}

TEST(Settings, StoredPreferencesAreTakenAsTheyStand) {
    TempDir data;
    data.write("tilt.data", "5");
    data.write("music.data", "yes");
    data.write("sound.data", "no");
    data.write("theme.data", "spook");
    data.write("char.data", "green horn");
    // With no difficulty.data stored the launch runs on medium, so the records must be seeded in
    // the group medium reads.
    data.write("SadzCtDWmK.data", "17");
    data.write("nxMzUBnOeN.data", "2");
    Session s;
    const Json st = stateAfterBuild(data, &s)["state"];
    EXPECT_EQ(st["tiltSpeed"], "5");
    EXPECT_EQ(st["musicOn"], true);
    EXPECT_EQ(st["soundsOn"], false);
    EXPECT_EQ(st["gameTheme"], "spook");
    EXPECT_EQ(st["gameChar"], "green horn");
    EXPECT_EQ(st["lifeGems"], 17);
    EXPECT_EQ(st["unlockedItems"], 2);
    // One stored number fills both fields.
    EXPECT_EQ(st["oldUnlocked"], 2);
    // Music on: the menu music plays on a channel at half volume.
    const Json music = s.find("sound", {{"name", "gamemusic1.mp3"}});
    ASSERT_FALSE(music.is_null());
    EXPECT_EQ(music["loops"], -1);
    // The channel is taken from the sound event, so the test does not depend on which one was
    // free.
    EXPECT_FALSE(s.find("volume", {{"channel", music["channel"]}, {"value", 0.5}}).is_null());
    // A first launch writes a default here, but a value already stored must cause no write.
    EXPECT_TRUE(s.find("write", {{"file", "tilt.data"}}).is_null());
}

// Neither text is "yes" or "no", so both switches stay as on a first launch, and the files keep
// what they held.
TEST(Settings, UnexpectedSwitchTextsKeepTheirConstructionValues) {
    TempDir data;
    data.write("music.data", "maybe");
    data.write("sound.data", "");
    const Json st = stateAfterBuild(data)["state"];
    EXPECT_EQ(st["musicOn"], false);
    EXPECT_EQ(st["soundsOn"], true);
    EXPECT_EQ(data.read("music.data"), "maybe");
    EXPECT_EQ(data.read("sound.data"), "");
}

}  // namespace
}  // namespace gemwood::testing
