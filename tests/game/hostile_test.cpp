// A hostile or unlucky player's machine: a second copy of the game, a shared recording, a
// data folder that is not what it seems, a signal. Records survive all of it, and nothing is
// written where it must not be.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "storage/folder_lock.hpp"
#include "support/session.hpp"

namespace gemwood::testing {
namespace {

namespace fs = std::filesystem;

// Long enough that a copy is still playing while the test looks at it.
const std::vector<std::string> kLongHeadlessRun{"--headless", "--autoplay", "--no-ads", "--seed", "3",
                                                "--frames", "100000000"};

std::vector<std::string> withDataDir(std::vector<std::string> args, const fs::path& dir) {
    args.insert(args.end(), {"--data-dir", dir.string()});
    return args;
}

// Waits until a running copy holds the lock of `dir`.
bool waitForLock(const fs::path& dir) {
    for (int i = 0; i < 500; ++i) {
        if (storage::FolderLock(dir.string()).state() == storage::FolderLock::State::Busy) return true;
        ::usleep(10'000);
    }
    return false;
}

TEST(OneCopyPerDataFolder, ASecondCopyNamesTheFolderAndExitsWhileOtherFoldersRun) {
    TempDir data, other;
    Running first(withDataDir(kLongHeadlessRun, data.path()));
    ASSERT_TRUE(waitForLock(data.path()));

    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "windowed");
        std::vector<std::string> args{"--no-ads", "--frames", "5", "--data-dir", data.path().string()};
        if (headless) args.insert(args.begin(), "--headless");
        const Session second = runBinary(args);
        EXPECT_EQ(second.status, 1) << second.err;
        EXPECT_NE(second.err.find(data.path().string() + " is in use"), std::string::npos) << second.err;
    }
    const Session elsewhere = runBinary({"--headless", "--no-ads", "--frames", "5", "--data-dir", other.path().string()});
    EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;

    // A copy that dies leaves the folder free: the kernel drops its lock.
    first.signal(SIGKILL);
    first.wait(5000);
    const Session after = runBinary({"--headless", "--no-ads", "--frames", "5", "--data-dir", data.path().string()});
    EXPECT_EQ(after.status, 0) << after.err;
}

// A short recording made on `data`, written to `file`.
void record(const TempDir& data, const fs::path& file) {
    const Session s = runBinary({"--headless", "--no-ads", "--autoplay", "--seed", "5", "--frames", "90", "--data-dir",
                                 data.path().string(), "--record", file.string()});
    ASSERT_EQ(s.status, 0) << s.err;
}

TEST(Replay, WithNowhereToRunItSaysSoAndLeavesThePlayersRecordsAlone) {
    TempDir recorded, io, home;
    recorded.write("TiMQGcpCZv.data", "2868");
    const fs::path recording = io.path() / "session.rec";
    record(recorded, recording);

    // The player's own folder, where a replay must never go.
    const fs::path players = home.path() / "share" / "gemwood";
    fs::create_directories(players);
    std::ofstream(players / "TiMQGcpCZv.data") << "10098";
    io.write("a-file", "not a folder");
    struct Case {
        const char* label;
        std::string tmpdir;
    };
    const Case cases[] = {{"missing", (io.path() / "no-such-dir").string()},
                          {"a regular file", (io.path() / "a-file").string()},
                          {"not writable", "/proc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Session s = runProgram("/usr/bin/env", {"TMPDIR=" + c.tmpdir, "HOME=" + home.path().string(),
                                                      "XDG_DATA_HOME=" + (home.path() / "share").string(),
                                                      GEMWOOD_BINARY, "--replay", recording.string()});
        EXPECT_EQ(s.status, 1) << s.err;
        EXPECT_NE(s.err.find("cannot make a folder for the replay"), std::string::npos) << s.err;
        EXPECT_EQ(TempDir::list(players), std::vector<std::string>{"TiMQGcpCZv.data"});
        std::ifstream in(players / "TiMQGcpCZv.data");
        std::string best;
        in >> best;
        EXPECT_EQ(best, "10098");
    }
}

TEST(Replay, ARecordingThatAsksToWriteFilesIsRefused) {
    TempDir recorded, io;
    const fs::path recording = io.path() / "session.rec";
    record(recorded, recording);
    const std::string clean = io.read("session.rec");
    io.write("document.txt", "the player's own words");
    const std::string victim = (io.path() / "document.txt").string();
    // Slipped in just before the closing quit, whose time it takes.
    const std::size_t quitLine = clean.rfind('\n', clean.size() - 2) + 1;
    const std::string quitTime = clean.substr(quitLine, clean.find(' ', quitLine) - quitLine);
    for (const char* command : {"dump ", "screenshot "}) {
        const std::string line = quitTime + " " + command + victim + "\n";
        SCOPED_TRACE(line);
        io.write("hostile.rec", clean.substr(0, quitLine) + line + clean.substr(quitLine));
        const Session s = runBinary({"--replay", (io.path() / "hostile.rec").string()});
        EXPECT_EQ(s.status, 2) << s.err;
        EXPECT_NE(s.err.find("inputs only"), std::string::npos) << s.err;
        EXPECT_EQ(io.read("document.txt"), "the player's own words");
    }
    // What the command line asks for is still written.
    const Session s = runBinary({"--replay", recording.string(), "--dump-at", "30"});
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_NE(s.out.find("gemwood-dump "), std::string::npos);
}

TEST(Recording, KeepsTheGamesOwnValueFilesOnly) {
    TempDir data, io;
    data.write("tilt.data", "4");
    data.write("key.data", "a private key");  // a plain, small file the game never made
    const fs::path recording = io.path() / "session.rec";
    record(data, recording);
    const std::string text = io.read("session.rec");
    EXPECT_NE(text.find("#! file tilt.data 34\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("key.data"), std::string::npos) << text;
}

TEST(Recording, AHeaderBeyondTheGamesOwnIsRefused) {
    TempDir data, io;
    const fs::path recording = io.path() / "session.rec";
    record(data, recording);
    const std::string clean = io.read("session.rec");
    struct Case {
        const char* label;
        std::string line;
    };
    const Case cases[] = {
        {"a file outside the catalogue", "#! file key.data 41"},
        {"a value file twice", "#! file tilt.data 31\n#! file tilt.data 32"},
        {"an oversized model", "#! model " + std::string(2 * 65, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        io.write("hostile.rec", c.line + "\n" + clean);
        TempDir replayData;
        const Session s = runBinary({"--replay", (io.path() / "hostile.rec").string(), "--data-dir",
                                     replayData.path().string()});
        EXPECT_EQ(s.status, 2) << s.err;
        EXPECT_TRUE(replayData.files().empty());
    }
}

TEST(StopSignals, EndEveryRunCleanly) {
    struct Case {
        const char* label;
        int signal;
        bool windowed;
    };
    const Case cases[] = {{"SIGTERM headless", SIGTERM, false}, {"SIGINT headless", SIGINT, false},
                          {"SIGHUP headless", SIGHUP, false},   {"SIGTERM windowed", SIGTERM, true},
                          {"SIGHUP windowed", SIGHUP, true}};
    // A window on SDL's offscreen driver; its GL driver keeps a few allocations to the end,
    // which the sanitizer build's leak check would count against the run.
    const ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
    const char* asan = std::getenv("ASAN_OPTIONS");
    const ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir data;
        std::vector<std::string> args = withDataDir(kLongHeadlessRun, data.path());
        if (c.windowed) args.erase(args.begin());  // no --headless
        Running game(args);
        ASSERT_TRUE(waitForLock(data.path()));
        ::usleep(300'000);  // well into the start, with the audio open
        game.signal(c.signal);
        const Session s = game.wait(10'000);
        EXPECT_EQ(s.status, 0) << "still running (-1) or killed (128 + signal): " << s.err;
        // The value files the run wrote are whole, as after any exit.
        EXPECT_EQ(data.read("rating.data"), "1");
    }
}

TEST(DataFolder, FollowsTheBaseDirectoryRulesAndElseKeepsRecordsInMemory) {
    struct Case {
        const char* label;
        std::vector<std::string> env;  // for env(1): "-u NAME" or "NAME=VALUE"
        const char* expectedUnderHome;  // where the records go, or null for memory
    };
    const Case cases[] = {
        {"no HOME", {"-u", "HOME", "-u", "XDG_DATA_HOME"}, nullptr},
        {"an empty HOME", {"-u", "XDG_DATA_HOME", "HOME="}, nullptr},
        {"a relative HOME", {"-u", "XDG_DATA_HOME", "HOME=home"}, nullptr},
        {"an unwritable HOME", {"-u", "XDG_DATA_HOME", "HOME=/proc"}, nullptr},
        {"an empty XDG_DATA_HOME", {"HOME=@", "XDG_DATA_HOME="}, ".local/share/gemwood"},
        {"a relative XDG_DATA_HOME", {"HOME=@", "XDG_DATA_HOME=share"}, ".local/share/gemwood"},
        {"an absolute XDG_DATA_HOME", {"HOME=@", "XDG_DATA_HOME=@/xdg"}, "xdg/gemwood"},
    };
    const bool rootHadGemwood = fs::exists("/gemwood");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir home, work, io;
        std::string command = "cd '" + work.path().string() + "' && exec env";
        for (std::string e : c.env) {
            if (const auto at = e.find('@'); at != std::string::npos) e.replace(at, 1, home.path().string());
            command += " '" + e + "'";
        }
        const fs::path trace = io.path() / "trace.jsonl";
        command += std::string(" '") + GEMWOOD_BINARY + "' --headless --no-ads --autoplay-seek bomb --seed 2 --frames 2400 --trace '" +
                   trace.string() + "'";
        const Session s = runProgram("/bin/sh", {"-c", command});
        ASSERT_EQ(s.status, 0) << s.err;
        EXPECT_TRUE(work.files().empty()) << "wrote into the working folder";
        EXPECT_EQ(fs::exists("/gemwood"), rootHadGemwood) << "wrote at the root";
        const auto says = [&s] {
            std::size_t n = 0;
            for (std::size_t at = s.out.find("session only"); at != std::string::npos; at = s.out.find("session only", at + 1)) ++n;
            return n;
        };
        if (c.expectedUnderHome) {
            EXPECT_TRUE(fs::exists(home.path() / c.expectedUnderHome / "rating.data")) << s.out;
            EXPECT_EQ(says(), 0u);
            continue;
        }
        EXPECT_EQ(says(), 1u) << s.out;
        EXPECT_TRUE(home.files().empty());
        // The session still keeps its records: the menu after a game over reads back the
        // gem total that game over wrote.
        std::ifstream lines(trace);
        std::string written;
        int readsBack = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("\"SadzCtDWmK.data\"") == std::string::npos) continue;
            const Json e = Json::parse(line);
            if (e["ev"] == "write") {
                written = e["text"];
            } else if (!written.empty() && e["ev"] == "read") {
                EXPECT_EQ(e["text"], written);
                ++readsBack;
            }
        }
        EXPECT_GT(readsBack, 0) << "no menu after a game over";
    }
}

TEST(FileSizeLimit, AWriteItStopsFailsAsOnAFullDisk) {
    TempDir data;
    // The limit for the game alone: the console goes through a pipe to a shell without it.
    const std::string command = "{ (ulimit -f 0; exec '" + std::string(GEMWOOD_BINARY) +
                                "' --headless --no-ads --autoplay --seed 4 --frames 1200 --data-dir '" +
                                data.path().string() + "'); echo \"status $?\"; } 2>&1 | cat";
    const Session s = runProgram("/bin/sh", {"-c", command});
    EXPECT_NE(s.out.find("status 0"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("File too large"), std::string::npos) << s.out;
}

// Two runs left alone, the second started with try again; the trace on standard output.
constexpr std::string_view kTwoRuns = "2700 tap 240 248\n17000 tap 240 248\n40000 quit\n";

// Plays `script` on `data`, under a file-size limit of 0 blocks when `limited`, with the
// console and the trace through a pipe (the limit is the game's alone).
Session playThroughPipe(const TempDir& data, std::string_view script, bool limited) {
    TempDir io;
    const fs::path scriptFile = io.path() / "script.txt";
    std::ofstream(scriptFile) << script;
    const std::string command = "{ (" + std::string(limited ? "ulimit -f 0; " : "") + "exec '" +
                                std::string(GEMWOOD_BINARY) + "' --headless --no-ads --seed 1 --trace - --script '" +
                                scriptFile.string() + "' --data-dir '" + data.path().string() +
                                "'); echo \"status $?\"; } 2>&1 | cat";
    Session s = runProgram("/bin/sh", {"-c", command});
    std::istringstream lines(s.out);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("{")) s.trace.push_back(Json::parse(line));
    return s;
}

std::vector<std::string> unsavedLines(const Session& s) {
    std::vector<std::string> lines;
    for (const Json& e : s.events("records_unsaved")) lines.push_back(e["text"]);
    return lines;
}

TEST(FullDisk, TheResultsSayTheRecordsCouldNotBeSavedAndTheGameGoesOn) {
    TempDir data;
    const Session s = playThroughPipe(data, kTwoRuns, true);
    EXPECT_NE(s.out.find("status 0"), std::string::npos) << s.out;
    ASSERT_EQ(s.count("game_over"), 2) << s.out;
    // The first run is a new best; the second, which does not beat it, still adds its gems.
    const auto first = s.events("game_over")[0], second = s.events("game_over")[1];
    ASSERT_GT(first["score"].get<int>(), second["score"].get<int>());
    EXPECT_EQ(unsavedLines(s), (std::vector<std::string>{"Your best score could not be saved: the disk is full",
                                                         "Your records could not be saved: the disk is full"}));
    // Each shows with its results, and the console has the reason too.
    EXPECT_EQ(s.find("records_unsaved")["f"], s.find("results")["f"]);
    EXPECT_NE(s.out.find("gemwood: value file 'TiMQGcpCZv.data': cannot write (write): File too large"), std::string::npos)
        << s.out;

    // With room, nothing to say.
    TempDir roomy;
    const Session healthy = playThroughPipe(roomy, kTwoRuns, false);
    ASSERT_EQ(healthy.count("game_over"), 2) << healthy.out;
    EXPECT_EQ(healthy.count("records_unsaved"), 0);
    EXPECT_EQ(roomy.read("TiMQGcpCZv.data"), std::to_string(first["score"].get<int>()));
}

TEST(FullDisk, AFileThatCannotBeWrittenIsNamedForWhatKeepsIt) {
    TempDir data;
    // A folder where the best score belongs: it can be neither read nor replaced.
    fs::create_directory(data.path() / "TiMQGcpCZv.data");
    const Session s = playThroughPipe(data, "2700 tap 240 248\n20000 quit\n", false);
    EXPECT_EQ(unsavedLines(s), std::vector<std::string>{"Your best score could not be saved: its file could not be read"})
        << s.out;
    EXPECT_TRUE(fs::is_directory(data.path() / "TiMQGcpCZv.data"));
}

}  // namespace
}  // namespace gemwood::testing
