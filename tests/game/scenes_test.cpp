// Every way between the scenes, and the small screens on the way: the help page in its
// popup, the credits, and the options screen that edits the preferences and writes them back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/session.hpp"

namespace gemwood::testing {
namespace {

// The main menu's help button (bottom right) has slid in after ~1000 ms, the themes button
// after ~2000 ms; both lead away on release, 50 ms after these lines.
constexpr std::string_view kToHelp = "1100 tap 430 302\n";
constexpr std::string_view kToOptions = "2100 tap 330 174\n";
// The small screens' buttons, slid in 1000 ms after the screen was built.
constexpr double kMenuX = 30, kMenuY = 300;
constexpr double kCreditsX = 450, kCreditsY = 300;

std::string at(std::int64_t ms, std::string_view command) { return std::to_string(ms) + " " + std::string(command) + "\n"; }
std::string tapAt(std::int64_t ms, double x, double y) {
    return at(ms, "tap " + std::to_string(x) + " " + std::to_string(y));
}

// The first tick at or after a script time.
std::int64_t tickOf(std::int64_t ms) { return (ms * 30 + 999) / 1000; }

struct SceneOp {
    std::string op, name;
    int f;
    bool operator==(const SceneOp&) const = default;
};
std::vector<SceneOp> sceneOps(const Session& s) {
    std::vector<SceneOp> ops;
    for (const auto& e : s.events("scene"))
        if (e["op"] != "ignored") ops.push_back({e["op"], e["name"], e["f"]});
    return ops;
}

// "file=text" of every write from tick `from` on, in order.
std::vector<std::string> writesFrom(const Session& s, int from) {
    std::vector<std::string> out;
    for (const auto& w : s.events("write"))
        if (w["f"].get<int>() >= from) out.push_back(std::string(w["file"]) + "=" + std::string(w["text"]));
    return out;
}

int newFrame(const Session& s, std::string_view scene, int nth = 0) {
    int seen = 0;
    for (const auto& e : s.events("scene"))
        if (e["op"] == "new" && e["name"] == scene && seen++ == nth) return e["f"];
    ADD_FAILURE() << "no new " << scene << " #" << nth;
    return -1;
}

int tapSounds(const Session& s, std::int64_t from, std::int64_t to) {
    int n = 0;
    for (const auto& e : s.events("sound"))
        if (e["name"] == "tapsound.caf" && e["f"].get<std::int64_t>() >= from && e["f"].get<std::int64_t>() <= to) ++n;
    return n;
}

TEST(SceneChanges, EveryWayBetweenScenesBuildsTheNewSceneAFrameBeforeTheOldOneIsCleaned) {
    TempDir data;
    // Help and back; options, credits (left by a touch that begins and ends later), options
    // again and back. Each return to the game passes through the reload scene.
    const std::string script = std::string(kToHelp) + tapAt(2300, kMenuX, kMenuY) + tapAt(4800, 330, 174) +
                               tapAt(6000, kCreditsX, kCreditsY) + at(6200, "touch began 240 160") +
                               at(6500, "touch ended 240 160") + tapAt(7400, kMenuX, kMenuY) + at(8200, "quit");
    const Session s = play(data, script);
    ASSERT_EQ(s.status, 0) << s.err;

    const std::vector<std::string> visits{"maingame",      "helpScreen",    "gotomainmenu", "maingame",
                                          "optionsScreen", "creditsScreen", "optionsScreen", "gotomainmenu",
                                          "maingame"};
    const auto ops = sceneOps(s);
    std::vector<std::string> built;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].op != "new") continue;
        built.push_back(ops[i].name);
        const int f = ops[i].f;
        // The new scene is built inside the request; the next frame cleans the one it replaces.
        std::vector<SceneOp> next(ops.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                  ops.begin() + static_cast<std::ptrdiff_t>(std::min(ops.size(), i + 3)));
        if (built.size() == 1) {
            EXPECT_EQ(next.front(), (SceneOp{"shown", ops[i].name, f + 1}));
            continue;
        }
        ASSERT_EQ(next.size(), 2u) << ops[i].name;
        EXPECT_EQ(next[0], (SceneOp{"clean", visits[built.size() - 2], f + 1})) << ops[i].name;
        EXPECT_EQ(next[1], (SceneOp{"shown", ops[i].name, f + 1})) << ops[i].name;
    }
    EXPECT_EQ(built, visits);

    // The reload scene asks for the game scene 250 ms after it was built.
    for (int n : {0, 1}) EXPECT_EQ(newFrame(s, "maingame", n + 1), newFrame(s, "gotomainmenu", n) + 8);
    // The credits act as the touch begins.
    EXPECT_EQ(newFrame(s, "optionsScreen", 1), tickOf(6200));
    // The help screen's button closes the popup before it leaves.
    const Json closed = s.find("webview", {{"op", "close"}});
    ASSERT_FALSE(closed.is_null());
    EXPECT_EQ(closed["f"], newFrame(s, "gotomainmenu"));
    // Left untouched, the options screen wrote nothing; its clean-up stops every sound.
    EXPECT_TRUE(writesFrom(s, newFrame(s, "optionsScreen")).empty());
    EXPECT_FALSE(s.find("stop", {{"channel", "all"}, {"f", newFrame(s, "creditsScreen") + 1}}).is_null());
}

TEST(HelpScreen, ADoubleReleaseOfTheMenuButtonBuildsOneReloadScene) {
    TempDir data;
    const std::string script = std::string(kToHelp) + at(2300, "touch began 30 300") + at(2350, "touch ended 30 300") +
                               at(2350, "touch began 30 300") + at(2350, "touch ended 30 300") + at(2800, "quit");
    const Session s = play(data, script);
    EXPECT_EQ(s.count("button"), 3);  // help, then the menu button twice
    int reloads = 0;
    for (const auto& e : s.events("scene")) reloads += e["name"] == "gotomainmenu" && e["op"] == "new" ? 1 : 0;
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(s.find("scene", {{"name", "gotomainmenu"}, {"op", "ignored"}, {"f", tickOf(2350)}}).is_null());
}

TEST(HelpScreen, TheMenuButtonLaidOverThePageTakesTheTouchesOnItThePageTheRest) {
    struct Case {
        const char* model;
        double top;        // of the page's rectangle
        double x, y;       // a tap
        bool leaves;
    };
    // The button spans x 0..125, y 278..320 and is drawn over the page, x 58..447 and 223 high.
    const Case cases[] = {{"Desktop", 73, 100, 290, true}, {"Desktop", 73, 100, 300, true},
                          {"iPad", 107, 100, 310, true},   {"iPad", 107, 40, 310, true},
                          {"Desktop", 73, 200, 290, false}, {"iPad", 107, 130, 310, false}};
    for (const auto& c : cases) {
        TempDir data;
        Session s;
        const std::string script = std::string(kToHelp) + tapAt(2300, c.x, c.y) + at(2800, "quit");
        const auto dumps = playWithDumps(data, script, {tickOf(2200)}, {"--device-model", c.model}, &s);
        const Json page = dumps[0]["webView"];
        EXPECT_EQ(page["open"], true) << c.model;
        EXPECT_EQ(page["rect"], (Json{58.0, c.top, 447.0, c.top + 223}));
        EXPECT_GT(page["maxScrollY"].get<double>(), 0) << "help.html is taller than its rectangle";
        EXPECT_EQ(s.find("scene", {{"name", "gotomainmenu"}}).is_null(), !c.leaves) << c.model << " " << c.x << "," << c.y;
    }
}

TEST(HelpScreen, ADragScrollsThePage) {
    TempDir data;
    const std::string script = std::string(kToHelp) + at(2300, "touch began 250 250") + at(2333, "touch moved 250 220") +
                               at(2366, "touch moved 250 150") + at(2500, "touch ended 250 150") + at(2600, "quit");
    const auto dumps = playWithDumps(data, script, {tickOf(2500)});
    EXPECT_DOUBLE_EQ(dumps[0]["webView"]["scrollY"].get<double>(), 100);
}

// ---- The options screen ----

// Enters the options screen from the menu, plays `then` (times from 3200 ms, when its
// buttons have slid in) and quits at `quitMs`.
Session options(const TempDir& data, const std::string& then, std::int64_t quitMs = 6000,
                const std::vector<std::string>& args = {}) {
    return play(data, std::string(kToOptions) + then + at(quitMs, "quit"), args);
}
constexpr int kOptionsBuilt = 65;  // the tick of the themes button's release

const std::vector<std::string> kUnchangedSix{"char.data=d",   "theme.data=classic", "tilt.data=3",
                                              "music.data=no", "sound.data=yes",     "difficulty.data=0"};

TEST(Options, NothingChangedWritesNothingAndTheSwitchesStopListening) {
    TempDir data;
    // The release saves; a touch on the music zone in the same frame finds no listener.
    const std::string then = at(3300, "touch began 30 300") + at(3350, "touch ended 30 300") +
                             at(3350, "touch began 203 258") + at(3350, "touch ended 203 258");
    Session s;
    const auto dumps = playWithDumps(data, std::string(kToOptions) + then + at(4000, "quit"), {tickOf(3350)}, {}, &s);
    ASSERT_EQ(newFrame(s, "optionsScreen"), kOptionsBuilt);
    EXPECT_TRUE(writesFrom(s, kOptionsBuilt).empty());
    EXPECT_EQ(dumps[0]["scene"], "optionsScreen");  // still current until the next frame
    EXPECT_EQ(dumps[0]["state"]["musicEnabled"], false);
    EXPECT_EQ(dumps[0]["state"]["optionsChanged"], false);
}

TEST(Options, AnyChangeWritesAllSixInOrderEvenWhenCycledBack) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> touches;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"character once", {{110, 182}},
         {"char.data=ms. d", "theme.data=classic", "tilt.data=3", "music.data=no", "sound.data=yes", "difficulty.data=0"}},
        {"difficulty three times", {{240, 305}, {240, 305}, {240, 305}}, kUnchangedSix},
        {"music on and off", {{203, 258}, {203, 258}}, kUnchangedSix},
        {"theme and tilt", {{240, 182}, {369, 176}},
         {"char.data=d", "theme.data=spook", "tilt.data=4", "music.data=no", "sound.data=yes", "difficulty.data=0"}},
    };
    for (const auto& c : cases) {
        TempDir data;
        std::string then;
        std::int64_t ms = 3300;
        for (const auto& [x, y] : c.touches) then += tapAt(ms += 100, x, y);
        const Session s = options(data, then + tapAt(4000, kMenuX, kMenuY));
        EXPECT_EQ(writesFrom(s, kOptionsBuilt), c.written) << c.what;
    }
}

TEST(Options, TheDifficultyCyclesMediumHardEasy) {
    TempDir data;
    const std::string script =
        std::string(kToOptions) + tapAt(3300, 240, 305) + tapAt(3400, 240, 305) + tapAt(3500, 240, 305) + at(3700, "quit");
    const auto dumps = playWithDumps(data, script, {tickOf(3250), tickOf(3300), tickOf(3400), tickOf(3500)});
    const std::vector<std::pair<std::string, int>> expected{{"0", 2}, {"2", 3}, {"1", 1}, {"0", 2}};
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        EXPECT_EQ(dumps[i]["state"]["difficultyCode"], expected[i].first) << i;
        EXPECT_EQ(object(dumps[i], "difficultySelector")["frame"], expected[i].second) << i;
    }
}

TEST(Options, UnexpectedStoredValuesAreShownAsTheyCanBeAndWrittenBack) {
    TempDir data;
    // A first launch writes the game's defaults; then the files are edited by hand.
    play(data, "100 quit\n");
    data.write("tilt.data", "7");
    data.write("theme.data", "neon");
    data.write("sound.data", "maybe");
    data.write("music.data", "");
    Session s;
    const std::string script = std::string(kToOptions) + tapAt(3300, 240, 182) + tapAt(3400, 110, 182) +
                               tapAt(4000, kMenuX, kMenuY) + at(4200, "quit");
    const auto dumps = playWithDumps(data, script, {tickOf(3250), tickOf(3300)}, {}, &s);
    const Json& entry = dumps[0];
    EXPECT_EQ(entry["state"]["tiltChoice"], "3");
    EXPECT_EQ(object(entry, "tiltSelector")["frame"], 3);
    EXPECT_EQ(object(entry, "themeSelector")["frame"], 1);
    EXPECT_EQ(entry["state"]["soundsEnabled"], true);
    EXPECT_EQ(entry["state"]["musicEnabled"], false);
    EXPECT_EQ(object(entry, "musicMuteMark")["visible"], true);
    EXPECT_EQ(entry["state"]["optionsChanged"], false) << "a replaced tilt is no change";
    // A theme outside its cycle stays put, though the touch still taps.
    EXPECT_EQ(dumps[1]["state"]["themeChoice"], "neon");
    EXPECT_EQ(dumps[1]["state"]["optionsChanged"], false);
    EXPECT_EQ(tapSounds(s, tickOf(3300), tickOf(3300)), 1);
    EXPECT_EQ(writesFrom(s, kOptionsBuilt), (std::vector<std::string>{"char.data=ms. d", "theme.data=neon", "tilt.data=3",
                                                                      "music.data=", "sound.data=maybe",
                                                                      "difficulty.data=0"}));
}

TEST(Options, MuteZonesHaveInclusiveBoundsAndMoveOnAnIPad) {
    struct Touch {
        double x, y;
        bool music, sound;               // which switch flips
        const char* difficulty = "0";    // after the touch
    };
    struct Case {
        const char* model;
        std::vector<Touch> touches;
    };
    const Case cases[] = {
        {"Desktop",
         {{178, 233, true, false}, {228, 283, true, false}, {229, 258, false, false}, {177, 258, false, false},
          {203, 232, false, false}, {203, 284, false, false}, {251, 233, false, true}, {301, 283, false, true},
          {302, 258, false, false}, {240, 258, false, false}}},
        // Moved 16 right and 34 down; the lower part of the zones lies under the difficulty
        // selector, which passes the start of its touches on.
        {"iPad",
         {{178, 233, false, false}, {194, 267, true, false}, {244, 289, true, false}, {245, 280, false, false},
          {267, 267, false, true}, {317, 289, false, true}, {318, 280, false, false}, {220, 317, true, false, "2"}}},
    };
    for (const auto& c : cases) {
        TempDir data;
        std::string then;
        std::vector<std::int64_t> ticks{tickOf(3250)};
        std::int64_t ms = 3300;
        for (const auto& t : c.touches) {
            then += tapAt(ms, t.x, t.y);
            ticks.push_back(tickOf(ms));
            ms += 100;
        }
        Session s;
        const auto dumps = playWithDumps(data, std::string(kToOptions) + then + at(ms + 100, "quit"), ticks,
                                         {"--device-model", c.model}, &s);
        for (std::size_t i = 0; i < c.touches.size(); ++i) {
            const Touch& t = c.touches[i];
            const Json& before = dumps[i]["state"];
            const Json& after = dumps[i + 1]["state"];
            const std::string where = std::string(c.model) + " " + std::to_string(t.x) + "," + std::to_string(t.y);
            EXPECT_EQ(after["musicEnabled"] != before["musicEnabled"], t.music) << where;
            EXPECT_EQ(after["soundsEnabled"] != before["soundsEnabled"], t.sound) << where;
            EXPECT_EQ(after["difficultyCode"], t.difficulty) << where;
            EXPECT_EQ(object(dumps[i + 1], "musicMuteMark")["visible"], !after["musicEnabled"].get<bool>()) << where;
            EXPECT_EQ(object(dumps[i + 1], "soundMuteMark")["visible"], !after["soundsEnabled"].get<bool>()) << where;
        }
        // The switches play no sound: only the one selector touch taps (sounds were on then).
        const int taps = tapSounds(s, kOptionsBuilt + 1, ticks.back());
        EXPECT_EQ(taps, std::string(c.model) == "iPad" ? 1 : 0) << c.model;
    }
}

TEST(Options, TheTapSoundFollowsTheSoundSwitch) {
    TempDir data;
    // Theme (taps), sound off, theme (silent), sound on, theme (taps); menu with sounds off.
    const std::string then = tapAt(3300, 240, 182) + tapAt(3400, 276, 259) + tapAt(3500, 240, 182) +
                             tapAt(3600, 276, 259) + tapAt(3700, 240, 182) + tapAt(3800, 276, 259) +
                             tapAt(4000, kMenuX, kMenuY);
    const Session s = options(data, then, 4300);
    const std::vector<std::pair<std::int64_t, int>> taps{{3300, 1}, {3400, 0}, {3500, 0}, {3600, 0}, {3700, 1}, {3800, 0}};
    for (const auto& [ms, n] : taps) EXPECT_EQ(tapSounds(s, tickOf(ms), tickOf(ms) + 2), n) << ms;
    EXPECT_EQ(tapSounds(s, tickOf(4000), tickOf(4050)), 0) << "the menu button with sounds off";
    EXPECT_EQ(data.read("sound.data"), "no");
    EXPECT_EQ(data.read("theme.data"), "spook");
}

TEST(Options, TheMenuAndCreditsButtonsEachAcceptOneRelease) {
    struct Case {
        double x, y;
        const char* leadsTo;
    };
    for (const Case c : {Case{kMenuX, kMenuY, "gotomainmenu"}, Case{kCreditsX, kCreditsY, "creditsScreen"}}) {
        TempDir data;
        const std::string pos = std::to_string(c.x) + " " + std::to_string(c.y);
        const std::string then = tapAt(3300, 110, 182) + at(3500, "touch began " + pos) + at(3550, "touch ended " + pos) +
                                 at(3550, "touch began " + pos) + at(3550, "touch ended " + pos);
        const Session s = options(data, then, 3700);
        const int leave = static_cast<int>(tickOf(3550));
        EXPECT_EQ(tapSounds(s, leave, leave), 1) << c.leadsTo;
        EXPECT_EQ(writesFrom(s, leave).size(), 6u) << c.leadsTo;
        EXPECT_EQ(newFrame(s, c.leadsTo), leave);
        // The second release does nothing at all: not even a request for the scene manager to drop.
        EXPECT_TRUE(s.find("scene", {{"name", c.leadsTo}, {"op", "ignored"}}).is_null()) << c.leadsTo;
    }
}

}  // namespace
}  // namespace gemwood::testing
