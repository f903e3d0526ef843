#pragma once
#include <filesystem>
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

// The script line that taps the main menu's play button once it has slid in.
inline constexpr std::string_view kTapPlayNow = "2700 tap 240 248\n";

}  // namespace gemwood::testing
