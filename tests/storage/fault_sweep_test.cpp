// The value files over a disk that fails once: a realistic run of reads and writes (a first
// launch creating the eleven files, a game over, a second launch, another game over, a third
// launch) is played again and again, with its N-th file operation failing with "disk full",
// "I/O error" or "permission denied", for every N. Nothing may crash, each failure must print
// exactly one console line, the write it hits must leave the old value, and no record may ever
// go backwards, not even through a value that a failed read stood in for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "faulty_file_layer.hpp"
#include "game/settings.hpp"
#include "storage/catalog.hpp"
#include "storage/records.hpp"
#include "storage/value_files.hpp"

namespace gemwood::storage {
namespace {

namespace fs = std::filesystem;
using fakes::FaultyFileLayer;
using Snapshot = std::map<std::string, std::optional<std::string>>;  // value name: content, none if missing

// A fresh directory, on a memory file system where there is one: the sweep makes thousands of
// fsyncs that only need to be calls, not waits.
class SweepDir {
public:
    SweepDir() {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "gemwood-sweep-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~SweepDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    SweepDir(const SweepDir&) = delete;
    SweepDir& operator=(const SweepDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

Snapshot snapshot(const fs::path& dir) {
    Snapshot values;
    for (const std::string_view name : kAllValueFiles) {
        std::ifstream in(dir / name, std::ios::binary);
        values[std::string(name)] =
            in ? std::optional<std::string>({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()})
               : std::nullopt;
    }
    return values;
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    return names;
}

bool isRecord(std::string_view name) {
    for (const RecordFiles* group : {&kEasyRecords, &kSharedRecords})
        for (const std::string_view file : {group->bestScore, group->lifeGems, group->highCombo, group->unlockedItems})
            if (file == name) return true;
    return false;
}

// What one run of the game did, as the value files saw it.
struct RunResult {
    std::vector<Snapshot> phases;  // the directory after each phase
    std::string console;           // everything printed on stderr (the settings load's own
                                   // lines on stdout are left out)
};

// A run's outcome for the records, as the game's game over computes it.
struct Outcome {
    std::int64_t score, gems, combo, unlocked;
};

// The launch counter's step at start-up.
void countLaunch(ValueFiles& values) {
    const std::string count = values.read(kRatingFile);
    if (count == "0" || count == "1" || count == "2")
        values.write(kRatingFile, std::string(1, static_cast<char>(count[0] + 1)));
}

// The records a game over writes: the best score and combo when beaten, the gems and the
// unlocked kinds always.
void gameOver(game::Settings& s, ValueFiles& values, const Outcome& run) {
    const RecordFiles& files = *s.difficulty->records;
    if (s.bestScore < run.score) {
        s.bestScore = run.score;
        values.write(files.bestScore, formatRecord(s.bestScore));
    }
    s.lifeGems += run.gems;
    values.write(files.lifeGems, formatRecord(s.lifeGems));
    if (s.highCombo < run.combo) {
        s.highCombo = run.combo;
        values.write(files.highCombo, formatRecord(s.highCombo));
    }
    s.unlockedItems = std::max(s.unlockedItems, run.unlocked);
    values.write(files.unlockedItems, formatRecord(s.unlockedItems));
}

// Three launches with two game overs between them, over `layer`.
RunResult play(const fs::path& dir, FaultyFileLayer& layer) {
    RunResult result;
    ValueFiles values(dir.string(), layer);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    {
        game::Settings first;
        countLaunch(values);
        game::loadSettings(first, values);
        result.phases.push_back(snapshot(dir));
        gameOver(first, values, {120, 7, 3, 1});
        result.phases.push_back(snapshot(dir));
    }
    {
        game::Settings second;
        countLaunch(values);
        game::loadSettings(second, values);
        result.phases.push_back(snapshot(dir));
        gameOver(second, values, {50, 9, 5, 2});
        result.phases.push_back(snapshot(dir));
    }
    {
        game::Settings third;
        countLaunch(values);
        game::loadSettings(third, values);
        result.phases.push_back(snapshot(dir));
    }
    result.console = ::testing::internal::GetCapturedStderr();
    static_cast<void>(::testing::internal::GetCapturedStdout());
    return result;
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::string shown(const std::optional<std::string>& value) { return value ? "'" + *value + "'" : "missing"; }

// The checks of one run with a failure against the clean run. `tempMayStay`: the clean-up of
// the failed write failed too, so its temporary file may be left (under a name no read takes).
void expectRecordsKept(const RunResult& run, const RunResult& clean, const fs::path& dir, Errno error,
                       bool tempMayStay) {
    EXPECT_EQ(lineCount(run.console), 1u) << run.console;
    EXPECT_NE(run.console.find(std::generic_category().message(error)), std::string::npos) << run.console;
    if (tempMayStay) {
        EXPECT_NE(run.console.find("left behind"), std::string::npos) << run.console;
    }
    const Snapshot last = snapshot(dir);
    for (const std::string& name : entries(dir)) {
        const bool value = last.count(name) == 1;
        const std::string_view stands = valueNameOfTemporary(name);
        const bool temporary = !stands.empty() && last.count(std::string(stands)) == 1 && !isValidValueFileName(name);
        EXPECT_TRUE(value || (tempMayStay && temporary)) << "stray file " << name;
    }

    // Up to the failing phase every file holds its clean value or the one it had before;
    // records never go backwards.
    bool diverged = false;
    for (std::size_t p = 0; p < run.phases.size(); ++p) {
        for (const auto& [name, value] : run.phases[p]) {
            const std::optional<std::string> previous = p == 0 ? std::nullopt : run.phases[p - 1].at(name);
            // A file created in the phase holds "0" until its first write.
            const bool createdOnly = !previous && value == std::string(kDefaultValue);
            if (!diverged) {
                EXPECT_TRUE(value == clean.phases[p].at(name) || value == previous || createdOnly)
                    << name << " in phase " << p << " is " << shown(value) << ", clean "
                    << shown(clean.phases[p].at(name)) << ", before " << shown(previous);
            }
            if (isRecord(name) && previous && value) {
                EXPECT_GE(parseRecord(*value), parseRecord(*previous))
                    << name << " went back from " << *previous << " to " << *value << " in phase " << p;
            }
            if (isRecord(name) && previous) {
                EXPECT_TRUE(value.has_value()) << name << " disappeared in phase " << p;
            }
        }
        diverged = diverged || run.phases[p] != clean.phases[p];
    }
}

TEST(FaultSweep, EveryOperationFailingOnceKeepsTheRecords) {
    SweepDir cleanDir;
    FaultyFileLayer cleanLayer;
    const RunResult clean = play(cleanDir.path(), cleanLayer);
    ASSERT_EQ(clean.console, "");
    const std::size_t calls = cleanLayer.calls().size();
    ASSERT_GT(calls, 200u);  // the run is as rich as intended

    const std::vector<Errno> errors{ENOSPC, EIO, EACCES};
    int injected = 0, withCleanUp = 0;
    for (std::size_t n = 1; n <= calls; ++n) {
        for (const Errno error : errors) {
            // Alone, then with the removal of the failed write's temporary file failing too (a
            // failure before any file was written has nothing to remove).
            for (const bool cleanUpFails : {false, true}) {
                SCOPED_TRACE("call " + std::to_string(n) + " failing with " + std::generic_category().message(error) +
                             (cleanUpFails ? ", then its clean-up" : ""));
                SweepDir dir;
                FaultyFileLayer layer;
                layer.failCall(n, error);
                if (cleanUpFails) layer.failOn(fakes::FileOp::Remove, error);
                const RunResult run = play(dir.path(), layer);
                const bool removed = layer.called(fakes::FileOp::Remove);
                if (cleanUpFails && !removed) continue;
                ++(cleanUpFails ? withCleanUp : injected);
                expectRecordsKept(run, clean, dir.path(), error, cleanUpFails);
                if (HasFailure()) return;
            }
        }
    }
    std::map<fakes::FileOp, int> kinds;
    for (const fakes::FileOp op : cleanLayer.calls()) ++kinds[op];
    std::printf("faults injected: %d (%zu file operations, each failing with %zu errors), %d of them with a "
                "failing removal of the temporary file as well; %zu kinds of operation in the run\n",
                injected + withCleanUp, calls, errors.size(), withCleanUp, kinds.size());
}

}  // namespace
}  // namespace gemwood::storage
