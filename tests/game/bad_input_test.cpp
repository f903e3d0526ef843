// What a player's machine may throw at the game: hand-edited or damaged value files, a data
// directory that cannot be used, a damaged asset folder, a mistyped option, no display and no
// sound device. The game never crashes; where someone needs to know, it says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "support/session.hpp"

namespace gemwood::testing {
namespace {

namespace fs = std::filesystem;

// The texts a hand edit, a bad sector or another program may leave in a value file.
struct BadText {
    const char* label;
    std::string text;
};
const std::vector<BadText>& badTexts() {
    static const std::vector<BadText> texts{
        {"empty", ""},
        {"binary", std::string("\x00\xff\x01\x7f", 4)},
        {"negative", "-5"},
        {"not a number", "12abc"},
        {"trailing newline", "1200\n"},
    };
    return texts;
}
const std::string kHuge(5000, '7');  // more than a value may hold

constexpr const char* kBest = "TiMQGcpCZv.data";
constexpr const char* kGems = "SadzCtDWmK.data";
constexpr const char* kCombo = "UVIMSPUuCb.data";
constexpr const char* kUnlocked = "nxMzUBnOeN.data";

// Plays with the bot from launch past its first game over, with a dump of the built scene.
Json playPastFirstGameOver(const TempDir& data, Session& session) {
    TempDir io;
    const fs::path dump = io.path() / "dump.json";
    session = play(data, "100 dump " + dump.string() + "\n", {"--autoplay", "--seed", "3", "--frames", "1200"});
    return fs::exists(dump) ? readJson(dump) : Json();
}

TEST(BadValueFiles, RecordsThatAreNoNumberCountAsZeroAndTheNextGameOverReplacesThem) {
    std::vector<BadText> cases = badTexts();
    cases.push_back({"huge", kHuge});
    for (const BadText& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir data;
        for (const char* file : {kBest, kGems, kCombo, kUnlocked}) data.write(file, c.text);
        Session s;
        const Json dump = playPastFirstGameOver(data, s);
        ASSERT_EQ(s.status, 0) << s.err;
        const Json& st = dump["state"];
        for (const char* record : {"bestScore", "lifeGems", "highCombo", "unlockedItems"})
            EXPECT_EQ(st[record], 0) << record;
        if (c.text.size() > 4096) {
            EXPECT_NE(s.err.find("larger than 4096 bytes"), std::string::npos) << s.err;
        }

        const Json over = s.find("game_over");
        ASSERT_FALSE(over.is_null()) << "the bot reached no game over";
        const std::int64_t score = over["score"], gems = over["gems"], combo = over["bestCombo"];
        ASSERT_GT(score, 0);
        EXPECT_EQ(data.read(kBest), std::to_string(score));
        EXPECT_EQ(data.read(kGems), std::to_string(gems));  // nothing plus the run's gems
        EXPECT_EQ(data.read(kCombo), combo > 0 ? std::to_string(combo) : c.text);
        const std::string unlocked = data.read(kUnlocked);
        EXPECT_TRUE(unlocked.size() == 1 && unlocked[0] >= '0' && unlocked[0] <= '4') << unlocked;
    }
}

TEST(BadValueFiles, PreferencesAreTakenAsTheyStandOrKeepTheirConstructionValues) {
    for (const BadText& c : badTexts()) {
        SCOPED_TRACE(c.label);
        TempDir data;
        for (const char* file : {"tilt.data", "theme.data", "char.data", "music.data", "sound.data", "difficulty.data"})
            data.write(file, c.text);
        TempDir io;
        const fs::path dump = io.path() / "dump.json";
        // The bot plays a while with whatever look and steering the texts give.
        const Session s = play(data, "100 dump " + dump.string() + "\n", {"--autoplay", "--frames", "600"});
        ASSERT_EQ(s.status, 0) << s.err;
        const Json st = readJson(dump)["state"];
        // Compared as JSON, which shows a byte that is no UTF-8 as U+FFFD.
        const Json asStored = Json::parse(Json(c.text).dump(-1, ' ', false, Json::error_handler_t::replace));
        EXPECT_EQ(st["tiltSpeed"], asStored);
        EXPECT_EQ(st["gameTheme"], asStored);
        EXPECT_EQ(st["gameChar"], asStored);
        EXPECT_EQ(st["musicOn"], false);
        EXPECT_EQ(st["soundsOn"], true);
        EXPECT_EQ(st["difficulty"], "easy");
        for (const char* file : {"tilt.data", "theme.data", "char.data", "music.data", "sound.data", "difficulty.data"})
            EXPECT_EQ(data.read(file), c.text) << file << " was rewritten";
    }
}

TEST(BadValueFiles, HugePreferencesAreNoValuesAndGetTheirDefaults) {
    TempDir data;
    for (const char* file : {"tilt.data", "theme.data", "char.data", "music.data", "sound.data"}) data.write(file, kHuge);
    TempDir io;
    const fs::path dump = io.path() / "dump.json";
    const Session s = play(data, "100 dump " + dump.string() + "\n100 quit\n");
    ASSERT_EQ(s.status, 0) << s.err;
    const Json st = readJson(dump)["state"];
    EXPECT_EQ(st["tiltSpeed"], "3");
    EXPECT_EQ(st["gameTheme"], "classic");
    EXPECT_EQ(st["gameChar"], "d");
    const std::vector<std::pair<std::string, std::string>> defaults{
        {"tilt.data", "3"}, {"theme.data", "classic"}, {"char.data", "d"}, {"music.data", "no"}, {"sound.data", "yes"}};
    for (const auto& [file, text] : defaults) {
        EXPECT_EQ(data.read(file), text) << file;
        EXPECT_NE(s.err.find("'" + file + "': ignored: larger than 4096 bytes"), std::string::npos) << s.err;
    }
}

// A FIFO, a device or anything else that is no regular file, where a value or the settings
// are kept: the start never waits on it, and it is left as it is.
TEST(NotRegularFiles, AreNoValuesAndNoSettingsAndNeverBlockTheStart) {
    TempDir data, config;
    fs::create_directory(config.path() / "gemwood");
    struct Case {
        const char* label;
        fs::path where;
    };
    const Case cases[] = {{"a value file", data.path() / "tilt.data"},
                          {"a record", data.path() / kBest},
                          {"settings.conf", config.path() / "gemwood" / "settings.conf"}};
    for (const Case& c : cases) ASSERT_EQ(::mkfifo(c.where.c_str(), 0644), 0) << c.label;
    fs::create_symlink("/dev/zero", data.path() / "sound.data");
    const ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
    Running game({"--headless", "--no-ads", "--autoplay", "--seed", "1", "--frames", "1200", "--data-dir",
                  data.path().string()});
    const Session s = game.wait(60'000);
    ASSERT_EQ(s.status, 0) << "the start hung or failed: " << s.err;
    for (const Case& c : cases) EXPECT_TRUE(fs::is_fifo(c.where)) << c.label << " was replaced";
    EXPECT_TRUE(fs::is_symlink(data.path() / "sound.data"));
    EXPECT_NE(s.err.find("'tilt.data': ignored: not a regular file"), std::string::npos) << s.err;
    EXPECT_NE(s.out.find("settings.conf: ignored"), std::string::npos) << s.out;
}

TEST(BadSettingsFile, AnUnknownKeyIsShownEscaped) {
    TempDir data, config;
    fs::create_directory(config.path() / "gemwood");
    std::ofstream(config.path() / "gemwood" / "settings.conf") << "\x1b]0;owned\x07\x1b[2J\\x = 1\n";
    const ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
    const Session s = runBinary({"--headless", "--no-ads", "--frames", "5", "--data-dir", data.path().string()});
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_NE(s.out.find("unknown setting '\\x1b]0;owned\\x07\\x1b[2J\\x5cx'"), std::string::npos) << s.out;
    EXPECT_EQ(s.out.find('\x1b'), std::string::npos);
}

// Text from outside the game reaches the console with its control bytes escaped, wherever it
// is printed: an escape sequence (ESC, or the one-byte CSI, raw or as UTF-8) never gets
// through to the terminal.
TEST(OutsideText, ReachesTheConsoleWithItsControlBytesEscaped) {
    TempDir io, data;
    const std::string hostile = "\x1b]0;owned\x07\xc2\x9b" "2J";
    const std::string shown = "\\x1b]0;owned\\x07\\xc2\\x9b2J";
    std::string hex;
    for (const unsigned char c : hostile) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    io.write("labels.rec", "#! seed 1\n#! platform " + hex + "\n#! model " + hex + "\n100 quit\n");
    // A script line with a C0 control byte is refused as such; the C1 ones pass to the message.
    io.write("bad.script", "10 \xc2\x9b" "2J\x9b\n");
    io.write(hostile, "not a folder");
    data.write("tilt.data", hostile);
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {"a recording's platform in an advertising network's message",
         {"--replay", (io.path() / "labels.rec").string(), "--verbose"}, "for the platform " + shown + ";"},
        {"a recording's file name", {"--replay", (io.path() / (hostile + ".rec")).string()}, shown + ".rec"},
        {"a script's line", {"--headless", "--script", (io.path() / "bad.script").string()}, "'\\xc2\\x9b2J\\x9b'"},
        {"a data folder's name",
         {"--headless", "--no-ads", "--frames", "3", "--data-dir", (io.path() / hostile / "gemwood").string()},
         shown + "/gemwood"},
        {"a trace's file name",
         {"--headless", "--no-ads", "--frames", "3", "--trace", (io.path() / hostile / "trace").string()}, shown + "/trace"},
        {"a value file's text in the trace",
         {"--headless", "--no-ads", "--frames", "3", "--data-dir", data.path().string(), "--trace", "-"},
         "\"text\":\"\\u001b]0;owned\\u0007\\u009b2J\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Session s = runBinary(c.args);
        const std::string console = s.out + s.err;
        EXPECT_NE(console.find(c.says), std::string::npos) << console;
        for (const char raw : {'\x1b', '\x07', '\x9b'}) EXPECT_EQ(console.find(raw), std::string::npos) << console;
    }
}

TEST(BadSettingsFile, AnEndlessOrHugeFileIsIgnoredAfterASmallRead) {
    TempDir data, config;
    fs::create_directory(config.path() / "gemwood");
    const fs::path settings = config.path() / "gemwood" / "settings.conf";
    const ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
    for (const bool endless : {true, false}) {
        SCOPED_TRACE(endless ? "/dev/zero" : "a huge file");
        fs::remove(settings);
        if (endless) {
            fs::create_symlink("/dev/zero", settings);
        } else {
            std::ofstream out(settings);
            for (int i = 0; i < 20'000; ++i) out << "store_rating_url = https://example.org/" << i << "\n";
        }
        const Session s = runBinary({"--headless", "--no-ads", "--frames", "5", "--data-dir", data.path().string()});
        EXPECT_EQ(s.status, 0) << s.err;
        EXPECT_NE(s.out.find("settings.conf: ignored"), std::string::npos) << s.out;
    }
}

TEST(BadDataDirectory, UnderARegularFileTheGamePlaysOnWithoutRecordsAndSaysSoOnce) {
    TempDir root;
    root.write("file", "not a directory");
    const std::string dataDir = (root.path() / "file" / "gemwood").string();
    // The bot runs into the bomb: a game over every few seconds.
    const Session s = runBinary({"--headless", "--autoplay-seek", "bomb", "--no-ads", "--seed", "1", "--frames", "6000",
                                 "--data-dir", dataDir, "--trace", (root.path() / "trace.jsonl").string()});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_NE(s.out.find("cannot use the data directory " + dataDir + ": records are kept for this session only"), std::string::npos)
        << s.out;
    // Every game over and every return to the menu fails again the same way: each problem
    // is told once, not at every access.
    std::istringstream err(s.err);
    std::set<std::string> seen;
    for (std::string line; std::getline(err, line);) EXPECT_TRUE(seen.insert(line).second) << "repeated: " << line;
    EXPECT_LE(seen.size(), 15u);
    EXPECT_EQ(root.files(), (std::vector<std::string>{"file", "trace.jsonl"}));
    std::ifstream trace(root.path() / "trace.jsonl");
    int gameOvers = 0;
    for (std::string line; std::getline(trace, line);) gameOvers += line.find("\"game_over\"") != std::string::npos;
    EXPECT_GE(gameOvers, 3);
}

// A copy of the binary next to a copy of its asset folder; everything is hard-linked where it
// can be, except the file a case damages.
class GameCopy {
public:
    GameCopy() {
        const fs::path built = fs::path(GEMWOOD_BINARY).parent_path();
        link(built / "gemwood", binary());
        fs::create_directory(dir_.path() / "assets");
        for (const auto& entry : fs::directory_iterator(built / "assets"))
            if (entry.is_regular_file()) link(entry.path(), dir_.path() / "assets" / entry.path().filename());
    }
    fs::path binary() const { return dir_.path() / "gemwood"; }
    void remove(const std::string& asset) const { fs::remove(dir_.path() / "assets" / asset); }
    void truncate(const std::string& asset, std::uintmax_t bytes) const {
        const fs::path file = dir_.path() / "assets" / asset;
        const fs::path own = dir_.path() / "own-copy";
        fs::copy_file(file, own);  // never damage the build's own file through a link
        fs::rename(own, file);
        fs::resize_file(file, bytes);
    }

private:
    static void link(const fs::path& from, const fs::path& to) {
        std::error_code ec;
        fs::create_hard_link(from, to, ec);
        if (ec) fs::copy_file(from, to);
    }
    TempDir dir_;
};

TEST(BadAssets, AMissingOrDamagedAssetStopsTheStartWithItsName) {
    struct Case {
        const char* asset;
        std::optional<std::uintmax_t> truncateTo;  // none: removed
    };
    const Case cases[] = {{"gem.wav", std::nullopt},
                          {"background-standard@2x.qoi", std::nullopt},
                          {"bomb@2x.qoi", 100},
                          {"gameover.wav", 20},
                          {"gamemusic1.mp3", 0},
                          {"footsteps.mp3", 100}};  // less than its first frame
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asset);
        if (fs::exists(fs::path(GEMWOOD_INSTALLED_ASSETS) / c.asset)) GTEST_SKIP() << "an installed game has it";
        const GameCopy game;
        const bool picture = std::string_view(c.asset).ends_with(".qoi");
        if (c.truncateTo) game.truncate(c.asset, *c.truncateTo);
        else game.remove(c.asset);
        // A picture without its QOI file is read from the PNG beside it: missing is both gone.
        if (picture && !c.truncateTo) game.remove(fs::path(c.asset).replace_extension(".png").string());
        TempDir data;
        const std::string trace = (data.path() / "trace.jsonl").string();
        const Session s = runProgram(game.binary(), {"--headless", "--no-ads", "--frames", "30", "--data-dir",
                                                     (data.path() / "data").string(), "--trace", trace});
        EXPECT_EQ(s.status, 1) << s.err;
        // A missing picture is told by the name the game asked for, "...png".
        const std::string told = picture && !c.truncateTo ? fs::path(c.asset).stem().string() : c.asset;
        EXPECT_NE(s.err.find(told), std::string::npos) << s.err;
        // Sounds stop the build where they are loaded; the pictures a tick asked for are
        // decoded together at its end. Either way the first tick is the last.
        if (!picture) {
            EXPECT_EQ(s.out.find("building the main menu"), std::string::npos) << "the start went on";
        }
        std::ifstream lines(trace);
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(line.find("\"f\":0,"), line.find("\"f\":")) << "the start went on: " << line;
    }
    // The untouched copy itself starts.
    const GameCopy game;
    TempDir data;
    EXPECT_EQ(runProgram(game.binary(), {"--headless", "--no-ads", "--frames", "30", "--data-dir", data.path().string()})
                  .status,
              0);
}

TEST(BadAssets, StartedByNameFromAnotherFolderTheGameReadsOnlyItsOwnFiles) {
    // A folder of the player's that happens to hold an "assets" folder of damaged files, where
    // a launcher or a shell starts the game by name through PATH.
    TempDir home, data;
    fs::create_directory(home.path() / "assets");
    for (const char* name : {"background-standard@2x.qoi", "background-standard@2x.png", "gem.wav", "gamemusic1.mp3",
                             "help.html"})
        std::ofstream(home.path() / "assets" / name) << "not what it says";
    const std::string folder = fs::path(GEMWOOD_BINARY).parent_path().string();
    const Session s = runProgram("/bin/sh", {"-c", "cd \"$1\" && PATH=\"$2:$PATH\" exec gemwood --headless --no-ads --frames 30 "
                                                   "--data-dir \"$3\"",
                                             "sh", home.path().string(), folder, data.path().string()});
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.err.find("assets"), std::string::npos) << s.err;
}

TEST(BadCommandLine, UnknownOptionsAndBadValuesExitTwoWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* mentioned;
    };
    const Case cases[] = {{{"--no-such-option"}, "--no-such-option"},
                          {{"--headless", "--frames", "many"}, "--frames"},
                          {{"--headless", "--frames", "-5"}, "--frames"},
                          {{"--headless", "--frames", "3", "--dump-at", "5,-1"}, "--dump-at"},
                          {{"--headless"}, "--frames"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Session s = runBinary(c.args);
        EXPECT_EQ(s.status, 2);
        EXPECT_NE(s.err.find(c.mentioned), std::string::npos) << s.err;
        EXPECT_EQ(s.out.find("building the main menu"), std::string::npos);
        EXPECT_EQ(s.err.find("0000000000"), std::string::npos) << "a bound nobody can read: " << s.err;
    }
}

TEST(NoDisplay, AWindowedStartSaysToUseHeadless) {
    const ScopedEnv display("DISPLAY", std::nullopt), wayland("WAYLAND_DISPLAY", std::nullopt),
        driver("SDL_VIDEODRIVER", std::nullopt);
    TempDir data;
    const Session s = runBinary({"--no-ads", "--frames", "5", "--data-dir", data.path().string()});
    EXPECT_NE(s.status, 0);
    EXPECT_LT(s.status, 128) << "killed by a signal";
    EXPECT_NE(s.err.find("--headless"), std::string::npos) << s.err;
}

TEST(NoSoundDevice, TheGameRunsSilent) {
    const ScopedEnv audio("SDL_AUDIODRIVER", "no-such-driver");
    TempDir data;
    // A window (on SDL's offscreen driver, asked for by name) falls back to silence.
    {
        const ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
        // The system's GL driver that SDL loads for a window keeps a few allocations to the
        // end; in the sanitizer build the leak check would fail the run for them.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0");
        const Session s = runBinary({"--no-ads", "--frames", "30", "--data-dir", data.path().string()});
        EXPECT_EQ(s.status, 0) << s.err;
        EXPECT_NE(s.out.find("no sound device"), std::string::npos) << s.out;
    }
    // Headless never asks for a device.
    const Session s = play(data, "2700 tap 240 248\n4000 quit\n");
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_GT(s.count("sound"), 0);
}

}  // namespace
}  // namespace gemwood::testing
