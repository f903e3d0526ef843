#pragma once
#include <filesystem>
#include <optional>
#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace gemwood::testing {

using Json = nlohmann::ordered_json;

// A fresh directory for one test, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string read(std::string_view name) const;
    void write(std::string_view name, std::string_view text) const;
    bool exists(std::string_view name) const;
    // File names in the directory, sorted.
    std::vector<std::string> files() const;
    // File names in any directory, sorted.
    static std::vector<std::string> list(const std::filesystem::path& dir);

private:
    std::filesystem::path path_;
};

// What one headless run of the game left behind.
struct Session {
    int status = -1;
    std::vector<Json> trace;
    std::string out, err;

    std::vector<Json> events(std::string_view ev) const;
    int count(std::string_view ev) const;
    // The first event of `ev` whose fields include every field of `match`, or null.
    Json find(std::string_view ev, const Json& match = Json::object()) const;
};

// Runs the game binary headless on `data` with the input `script` (which should quit), a
// fixed seed and advertising off ("--ads" in `args` switches it on); `args` are added to
// the command line. A dump written by the script to
// "dump.json" lands in `data`'s sibling folder and is read with readDump().
Session play(const TempDir& data, std::string_view script, const std::vector<std::string>& args = {});

// Runs the binary with exactly `args` (no defaults), capturing its output.
Session runBinary(const std::vector<std::string>& args);

// Runs `program` (a copy of the binary, say) the same way, in this process's environment.
Session runProgram(const std::filesystem::path& program, const std::vector<std::string>& args);

// The binary (or `program`) started in the background with exactly `args`, its output
// captured; killed with SIGKILL if it still runs when this is destroyed.
class Running {
public:
    explicit Running(const std::vector<std::string>& args) : Running(GEMWOOD_BINARY, args) {}
    Running(const std::filesystem::path& program, const std::vector<std::string>& args);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    pid_t pid() const { return pid_; }
    // Sends `signal` to the process.
    void signal(int signal) const;
    // Waits for the end, at most `timeoutMs`; the session, or status -1 when it still runs.
    Session wait(int timeoutMs);
    // What it has written to its standard output so far.
    std::string outputSoFar() const;

private:
    TempDir io_;
    pid_t pid_ = -1;
    bool ended_ = false;
};

// Sets (or, with no value, removes) an environment variable for the object's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Reads a JSON file written by a `dump` script line.
Json readJson(const std::filesystem::path& file);

// The script time that acts in tick `tick` (the first tick at or after it).
constexpr std::int64_t msOfTick(std::int64_t tick) { return tick * 1000 / 30; }

// Plays `script` with a dump at each of `ticks` (merged into the script in time order, after
// the script's own lines of the same time) and returns the dumps in the order asked.
std::vector<Json> playWithDumps(const TempDir& data, std::string_view script, const std::vector<std::int64_t>& ticks,
                                const std::vector<std::string>& args = {}, Session* session = nullptr);

// The named object of a dump; fails the test when it is missing.
Json object(const Json& dump, std::string_view name);
// Whether the dump holds an object of that name.
bool hasObject(const Json& dump, std::string_view name);

// How many times a session built the scene `scene`.
int built(const Session& s, std::string_view scene);
// The ids the focus moved to, in order.
std::vector<std::string> focusTrail(const Session& s);

// The script line that taps the main menu's play button once it has slid in.
inline constexpr std::string_view kTapPlayNow = "2700 tap 240 248\n";

}  // namespace gemwood::testing
