// The start-up as a player meets it: first launch, the launch counter and the rating prompt.
#include <gtest/gtest.h>

#include <fstream>

#include "support/session.hpp"

namespace gemwood::testing {
namespace {

// An empty folder is what makes this a first launch. The result is checked three ways: the reads
// the trace marks as created, the writes it records, and the files left on disk.
TEST(FirstLaunch, CreatesElevenFilesInOrderWithTheDefaults) {
    TempDir data;
    const Session s = play(data, "100 quit\n");
    ASSERT_EQ(s.status, 0) << s.err;

    std::vector<std::string> created;
    for (const auto& e : s.events("read"))
        if (e["created"] == true) created.push_back(e["file"]);
    // In creation order, since comparing vectors also compares order: a start-up that reads the
    // same files in another sequence fails here.
    const std::vector<std::string> expected{"rating.data", "difficulty.data", "TiMQGcpCZv.data", "SadzCtDWmK.data",
                                            "UVIMSPUuCb.data", "nxMzUBnOeN.data", "tilt.data", "music.data",
                                            "sound.data", "theme.data", "char.data"};
    EXPECT_EQ(created, expected);

    std::vector<std::string> written;
    for (const auto& e : s.events("write")) written.push_back(std::string(e["file"]) + "=" + std::string(e["text"]));
    // Six of the eleven files get a write event; the other five hold "0" and appear in the trace
    // just as created reads. The rating is already 1 because this launch counts itself.
    EXPECT_EQ(written, (std::vector<std::string>{"rating.data=1", "tilt.data=3", "music.data=no", "sound.data=yes",
                                                 "theme.data=classic", "char.data=d"}));

    // The folder listing is compared by name, so a sorted copy is used and the creation order
    // above stays intact.
    auto sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(data.files(), sorted);  // nothing else, no temporary files left behind
    const std::vector<std::pair<std::string, std::string>> contents{
        {"rating.data", "1"}, {"difficulty.data", "0"}, {"TiMQGcpCZv.data", "0"}, {"SadzCtDWmK.data", "0"},
        {"UVIMSPUuCb.data", "0"}, {"nxMzUBnOeN.data", "0"}, {"tilt.data", "3"}, {"music.data", "no"},
        {"sound.data", "yes"}, {"theme.data", "classic"}, {"char.data", "d"}};
    for (const auto& [file, text] : contents) EXPECT_EQ(data.read(file), text) << file;
}

TEST(FirstLaunch, BuildsTheGameSceneAtTickZeroAndShowsItOnTheNext) {
    TempDir data;
    const Session s = play(data, "100 quit\n");
    const Json built = s.find("scene", {{"name", "maingame"}, {"op", "new"}});
    const Json shown = s.find("scene", {{"name", "maingame"}, {"op", "shown"}});
    // A missing event comes back as null, so both are asserted before their tick "f" is read.
    ASSERT_FALSE(built.is_null());
    ASSERT_FALSE(shown.is_null());
    EXPECT_EQ(built["f"], 0);
    EXPECT_EQ(shown["f"], 1);
    EXPECT_FALSE(s.find("idle_timer", {{"enabled", false}}).is_null());
    int sessions = 0;
    for (const auto& e : s.events("ad")) sessions += e["op"] == "session" ? 1 : 0;
    EXPECT_EQ(sessions, 2);  // both advertising sessions opened
}

TEST(RatingPrompt, FourthLaunchAsksOverTheGameAndEachAnswerWritesItsValue) {
    struct Case {
        const char* answer;      // script line that answers, or "" to leave the alert open
        const char* ratingAfter;
        bool opensStore;
    };
    // The number after "alert" picks a button counting from 1, in the order the alert lists them.
    // Both 10 answers end the asking, but just the first opens the store; leaving the value at 3
    // keeps the question due for the next launch.
    const Case cases[] = {
        {"500 alert 1\n", "10", true},
        {"500 alert 2\n", "0", false},
        {"500 alert 3\n", "10", false},
        {"", "3", false},
        {"500 key escape\n", "3", false},  // a dismissal is not a button press
    };
    for (const auto& c : cases) {
        TempDir data;
        // Three quiet launches take a fresh folder's count from 1 to 3, so the session after this
        // loop is the fourth and finds the 3 that triggers the question.
        for (int launch = 1; launch <= 3; ++launch) {
            const Session s = play(data, "50 quit\n");
            ASSERT_EQ(s.count("alert"), 0) << "launch " << launch;
        }
        ASSERT_EQ(data.read("rating.data"), "3");
        const Session s = play(data, std::string(c.answer) + "1000 quit\n");
        ASSERT_EQ(s.count("alert"), 1) << c.answer;
        const Json alert = s.find("alert");
        EXPECT_EQ(alert["title"], "Will You Submit a Rating?");
        EXPECT_EQ(alert["message"], "");
        EXPECT_EQ(alert["buttons"], Json({"Rate This Game", "Remind Me Later", "No, Thanks"}));
        // The game scene was built behind the open alert.
        EXPECT_FALSE(s.find("scene", {{"name", "maingame"}, {"op", "shown"}}).is_null());
        EXPECT_EQ(data.read("rating.data"), c.ratingAfter) << c.answer;
        EXPECT_EQ(s.count("open_url"), c.opensStore ? 1 : 0) << c.answer;
    }
}

TEST(RatingPrompt, RemindMeLaterStartsTheCountAgainAndTenIsNeverTouched) {
    TempDir data;
    data.write("rating.data", "3");
    play(data, "100 alert 2\n200 quit\n");
    EXPECT_EQ(data.read("rating.data"), "0");
    // Counting up from 0 takes three launches to reach 3 again, one more than from a first
    // launch's 1.
    for (const char* expected : {"1", "2", "3"}) {
        play(data, "50 quit\n");
        EXPECT_EQ(data.read("rating.data"), expected);
    }

    // The 7 shows that the prompt goes by the exact count: a number past 3 is neither raised nor
    // asked about.
    for (const char* untouched : {"10", "7", ""}) {
        TempDir other;
        other.write("rating.data", untouched);
        const Session s = play(other, "50 quit\n");
        EXPECT_EQ(s.count("alert"), 0);
        EXPECT_EQ(other.read("rating.data"), untouched);
        EXPECT_TRUE(s.find("write", {{"file", "rating.data"}}).is_null());
    }
}

TEST(RatingPrompt, RateThisGameOpensTheConfiguredStorePage) {
    TempDir data, config;
    std::filesystem::create_directories(config.path() / "gemwood");
    {
        std::ofstream out(config.path() / "gemwood" / "settings.conf");
        out << "# where the store page is\nstore_rating_url = https://store.example.com/gemwood\n";
    }
    data.write("rating.data", "3");
    // Set before the game starts, because it looks for gemwood/settings.conf under this folder,
    // and removed straight after so later tests don't inherit it.
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    const Session s = play(data, "100 alert 1\n200 quit\n");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(s.find("open_url")["url"], "https://store.example.com/gemwood");
}

// A fourth launch on `data` whose settings.conf holds `settings`, answering the prompt with
// "Rate This Game" if it asks.
Session fourthLaunchWithSettings(const TempDir& data, const std::string& settings) {
    // The folder has to outlive the session, which it does: play returns a finished session before
    // the locals are destroyed, and the variable, declared later, is undone first.
    TempDir config;
    std::filesystem::create_directories(config.path() / "gemwood");
    std::ofstream(config.path() / "gemwood" / "settings.conf") << settings;
    // Starting at 3 makes the very next launch the one that asks, without playing the three before
    // it.
    data.write("rating.data", "3");
    ScopedEnv env("XDG_CONFIG_HOME", config.path().string());
    return play(data, "100 alert 1\n200 quit\n");
}

TEST(RatingPrompt, OnlyAWebAddressIsEverHandedToTheOpener) {
    // In turn: two other schemes, a command-line option, a scheme with no host, an address with an
    // escape byte inside, and one with no scheme.
    for (const char* address : {"file:///etc/shadow", "javascript:alert(document.cookie)", "--help",
                                "https://", "https://store.example.com/a\x1b[2Jpage", "gemwood.example.org/rate"}) {
        SCOPED_TRACE(address);
        TempDir data;
        const Session s = fourthLaunchWithSettings(data, std::string("store_rating_url = ") + address + "\n");
        for (const auto& opened : s.events("open_url")) {
            const std::string url = opened["url"];
            EXPECT_NE(url, address);
            EXPECT_TRUE(url.starts_with("https://") || url.starts_with("http://")) << url;
        }
        // Said once, on the console, without the address's bytes.
        std::size_t lines = 0;
        // Each search resumes one character past the last match, so this counts mentions of the
        // setting's name in the output.
        for (std::size_t at = 0; (at = s.out.find("store_rating_url", at)) != std::string::npos; ++at) ++lines;
        EXPECT_EQ(lines, 1u) << s.out;
        EXPECT_EQ(s.out.find('\x1b'), std::string::npos);
    }
}

// Here the key is present with nothing after it. The scripted "alert 1" then has no alert to
// answer, and the 3 stays as it was instead of being used up.
TEST(RatingPrompt, WithoutAStorePageTheQuestionIsNeverAskedAndTheCountStaysDue) {
    TempDir data;
    const Session s = fourthLaunchWithSettings(data, "store_rating_url =\n");
    EXPECT_EQ(s.count("alert"), 0);
    EXPECT_EQ(s.count("open_url"), 0);
    EXPECT_EQ(data.read("rating.data"), "3");  // it asks at the first launch that has one
}

}  // namespace
}  // namespace gemwood::testing
