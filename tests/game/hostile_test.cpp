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

#include <sys/stat.h>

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

// A value file that is a link to a private file elsewhere: a recording, which players share,
// and the trace never carry what it points to, and the link and its file are left as they are.
TEST(Recording, NeverCopiesAFileAValueLinksTo) {
    TempDir data, io, elsewhere;
    const fs::path secret = elsewhere.path() / "id_key";
    std::ofstream(secret) << "PRIVATE-KEY-BYTES";
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(secret, data.path() / "tilt.data");
    const fs::path recording = io.path() / "session.rec";
    const fs::path trace = io.path() / "trace.jsonl";
    const Session s = runBinary({"--headless", "--no-ads", "--autoplay", "--seed", "5", "--frames", "90", "--data-dir",
                                 data.path().string(), "--record", recording.string(), "--trace", trace.string()});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_NE(s.err.find("'tilt.data': ignored: a symbolic link"), std::string::npos) << s.err;
    const std::string header = io.read("session.rec");
    EXPECT_EQ(header.find("tilt.data"), std::string::npos) << header;
    const std::string traced = io.read("trace.jsonl");
    EXPECT_EQ(traced.find("PRIVATE-KEY-BYTES"), std::string::npos);
    EXPECT_NE(traced.find(R"("file":"tilt.data","text":"0")"), std::string::npos) << "the link reads as no value";
    EXPECT_TRUE(fs::is_symlink(data.path() / "tilt.data"));
    EXPECT_EQ(elsewhere.read("id_key"), "PRIVATE-KEY-BYTES");
}

// A replay on a folder given to it puts the recording's values there as every value is
// written: in place of whatever stands at the name, never through a link, never into a FIFO.
TEST(Replay, PutsTheRecordingsValuesInPlaceOfALinkOrAFifo) {
    TempDir recorded, io;
    recorded.write("tilt.data", "4");
    const fs::path recording = io.path() / "session.rec";
    record(recorded, recording);
    io.write("outside.txt", "the player's own words");
    struct Case {
        const char* label;
        void (*plant)(const fs::path& at, const fs::path& outside);
    };
    const Case cases[] = {
        {"a link", [](const fs::path& at, const fs::path& outside) { fs::create_symlink(outside, at); }},
        {"a FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir replayData;
        c.plant(replayData.path() / "tilt.data", io.path() / "outside.txt");
        Running replay({"--replay", recording.string(), "--data-dir", replayData.path().string()});
        const Session s = replay.wait(60'000);
        EXPECT_EQ(s.status, 0) << "the replay hung or failed: " << s.err;
        EXPECT_EQ(io.read("outside.txt"), "the player's own words");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(replayData.path() / "tilt.data")));
        EXPECT_EQ(replayData.read("tilt.data"), "4");
    }
    // Where a value cannot be put (a folder stands at its name), the replay does not start
    // from other values than the recording's.
    TempDir replayData;
    fs::create_directory(replayData.path() / "tilt.data");
    const Session s = runBinary({"--replay", recording.string(), "--data-dir", replayData.path().string()});
    EXPECT_EQ(s.status, 1) << s.err;
    EXPECT_NE(s.err.find("'tilt.data': cannot write"), std::string::npos) << s.err;
    EXPECT_NE(s.err.find("cannot put the recording's value files in " + replayData.path().string()), std::string::npos)
        << s.err;
}

TEST(Replay, ARecordingTooLargeOrTooLongIsRefusedBeforeAnythingRuns) {
    TempDir io;
    constexpr std::size_t kMiB = 1024 * 1024;
    const std::string seed = "#! seed 1\n";
    // A recording of exactly `bytes`, padded with comment lines before its closing `ending`.
    const auto padded = [&](std::size_t bytes, const std::string& ending) {
        std::string text = seed;
        const std::string comment = "# " + std::string(61, '.') + "\n";
        while (text.size() + comment.size() + ending.size() <= bytes) text += comment;
        text += std::string(bytes - text.size() - ending.size() - 1, '#') + "\n";
        return text + ending;
    };
    std::string manyInputs = seed;
    for (int i = 0; i < 1'000'001; ++i) manyInputs += "0 exit\n";
    struct Case {
        const char* label;
        std::string text;
        int status;
        const char* says;  // on the console, for a refusal
    };
    const Case cases[] = {
        {"16 MiB", padded(16 * kMiB, "100 quit\n"), 0, ""},
        {"a byte over 16 MiB", padded(16 * kMiB + 1, "100 quit\n"), 2, "is larger than 16 MiB"},
        {"a quit in 31 years", seed + "999999999999 quit\n", 2, "more than 24 hours"},
        {"a quit a moment after 24 hours", seed + "86400001 quit\n", 2, "more than 24 hours"},
        {"a tap that ends after 24 hours", seed + "86399990 tap 240 160\n86399990 quit\n", 2, "more than 24 hours"},
        {"a million inputs and one", manyInputs + "1 quit\n", 2, "more than 1000000 inputs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        io.write("session.rec", c.text);
        TempDir replayData;
        Running replay({"--replay", (io.path() / "session.rec").string(), "--data-dir", replayData.path().string()});
        const Session s = replay.wait(60'000);
        EXPECT_EQ(s.status, c.status) << "still running (-1): " << s.err;
        if (c.status == 0 || s.status != c.status) continue;
        EXPECT_NE(s.err.find(c.says), std::string::npos) << s.err;
        EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << "one line: " << s.err;
        EXPECT_TRUE(replayData.files().empty()) << "it ran";
        EXPECT_EQ(s.out.find("building the main menu"), std::string::npos);
    }
}

// What a session writes for its command line (a recording, a trace, dumps, run records) onto
// a disk that cannot take it: the run ends with status 1 and one line that names the file.
TEST(HarnessOutput, AWriteThatFailsEndsTheRunWithOneLine) {
    TempDir io;
    const std::string game = GEMWOOD_BINARY;
    const std::string run = " --headless --no-ads --autoplay-focused --seed 5 --frames 6000";
    const std::string recording = (io.path() / "session.rec").string();
    const std::string script = (io.path() / "dump.script").string();
    io.write("dump.script", "100 dump /dev/full\n200 quit\n");
    fs::create_directory(io.path() / "runs");
    fs::create_symlink("/dev/full", io.path() / "runs" / "run-1.json");
    struct Case {
        const char* label;
        std::string command;  // for sh -c
        const char* says;
    };
    const Case cases[] = {
        // The file-size limit (512-byte blocks in sh) lets the header through, not the run.
        {"a recording cut by the file-size limit",
         "ulimit -f 4; exec '" + game + "'" + run + " --record '" + recording + "'", "cannot write the recording"},
        {"a recording on a full disk", "exec '" + game + "'" + run + " --record /dev/full", "cannot write the recording"},
        {"a trace on a full disk", "exec '" + game + "'" + run + " --trace /dev/full", "cannot write the trace"},
        {"a trace on a full standard output", "exec '" + game + "'" + run + " --trace - > /dev/full",
         "cannot write the trace"},
        {"a console dump on a full standard output", "exec '" + game + "'" + run + " --dump-at 100 > /dev/full",
         "cannot write the dump"},
        {"a script's dump on a full disk", "exec '" + game + "' --headless --no-ads --script '" + script + "'",
         "cannot write the dump"},
        {"a run's record on a full disk",
         "exec '" + game + "'" + run + " --runs-out '" + (io.path() / "runs").string() + "'", "cannot write the run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir data;
        const Session s = runProgram("/bin/sh", {"-c", c.command + " --data-dir '" + data.path().string() + "'"});
        EXPECT_EQ(s.status, 1) << s.err;
        EXPECT_NE(s.err.find(c.says), std::string::npos) << s.err;
        std::size_t lines = 0;
        for (std::size_t at = s.err.find(c.says); at != std::string::npos; at = s.err.find(c.says, at + 1)) ++lines;
        EXPECT_EQ(lines, 1u) << s.err;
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

// A data folder shared with other programs (a home folder, a synced folder): the start
// removes what the game's own killed writes left there, and no other program's file.
TEST(DataFolder, TheStartRemovesTheGamesOwnLeftoversAndNothingElse) {
    TempDir data;
    const std::vector<std::string> others{".bashrc.tmp", ".report.tmp", ".draft.123-4.tmp", ".notes.data.7-1.tmp"};
    const std::vector<std::string> leftovers{".tilt.data.4242-7.tmp", ".TiMQGcpCZv.data.99-1.tmp"};
    for (const std::string& name : others) data.write(name, "someone's work");
    for (const std::string& name : leftovers) data.write(name, "3");
    const Session s = runBinary({"--headless", "--no-ads", "--frames", "5", "--data-dir", data.path().string()});
    ASSERT_EQ(s.status, 0) << s.err;
    for (const std::string& name : others) EXPECT_EQ(data.read(name), "someone's work") << name;
    for (const std::string& name : leftovers) EXPECT_FALSE(data.exists(name)) << name;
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
