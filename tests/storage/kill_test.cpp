// The game killed with SIGKILL in the middle of its saves, a thousand times over: every value
// file must still hold a whole value, the old one or one the game was writing, and nothing a
// later read could take for a value may be left behind.
//
// Each kill is a child process forked from this test that runs the whole game (the bot
// playing from game over to game over) over a file layer that raises SIGKILL at its k-th write
// step. The children of one shard share a data directory, so each launch also starts from
// whatever the last kill left.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup.hpp"
#include "game/stats.hpp"
#include "storage/catalog.hpp"
#include "storage/file_layer.hpp"
#include "storage/value_files.hpp"
#include "support/session.hpp"

namespace gemwood::testing {
namespace {

namespace fs = std::filesystem;
using storage::Errno;
using storage::FileHandle;

constexpr int kShards = 8;
constexpr int kKillsPerShard = 125;  // a thousand over the shards
// Kills fall on one of the first kMaxStep write steps of a launch: a first launch's start-up,
// or a later launch's start-up and its first few game overs.
constexpr std::size_t kMaxStep = 60;
// Enough play for the bot to reach kMaxStep steps in nearly every launch.
constexpr int kFramesPerLaunch = 4000;

// The texts the game may leave in each value file ("0": created, not set yet).
bool validValue(std::string_view file, std::string_view text) {
    using List = std::initializer_list<std::string_view>;
    auto oneOf = [text](List allowed) { return std::find(allowed.begin(), allowed.end(), text) != allowed.end(); };
    if (file == storage::kRatingFile) return oneOf({"0", "1", "2", "3", "10"});
    if (file == storage::kDifficultyFile) return oneOf({"0", "1", "2"});
    if (file == storage::kTiltFile) return oneOf({"0", "1", "2", "3", "4", "5"});
    if (file == storage::kMusicFile || file == storage::kSoundFile) return oneOf({"0", "yes", "no"});
    if (file == storage::kThemeFile) return oneOf({"0", "classic", "spook"});
    if (file == storage::kCharacterFile) return oneOf({"0", "d", "ms. d", "purple moe", "green horn"});
    if (file == storage::kEasyRecords.unlockedItems || file == storage::kSharedRecords.unlockedItems)
        return oneOf({"0", "1", "2", "3", "4"});
    // The stats line is whole when it reads back as itself.
    if (file == storage::kStatsFile) return game::formatStats(game::parseStats(text)) == text;
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool isValueFile(std::string_view name) {
    return std::find(storage::kAllValueFiles.begin(), storage::kAllValueFiles.end(), name) !=
           storage::kAllValueFiles.end();
}

// A PosixFileLayer that dies at its k-th write step (every call that belongs to a write:
// the access check, open, write, fsync, close, rename, remove and directory fsync). Dying at a
// write puts half of the data down first, as a process killed inside write() may. Before each
// write it logs the value's name and text to `logFd`, so that the parent knows every text the
// file may now hold.
class KillingFileLayer final : public storage::FileLayer {
public:
    KillingFileLayer(std::size_t killAtStep, int logFd) : killAt_(killAtStep), logFd_(logFd) {}

    Errno openForRead(const std::string& path, FileHandle& out) override { return real_.openForRead(path, out); }
    Errno readAll(FileHandle file, std::size_t maxBytes, std::string& out) override {
        return real_.readAll(file, maxBytes, out);
    }
    Errno openForWrite(const std::string& path, FileHandle& out) override {
        step("open");
        const Errno e = real_.openForWrite(path, out);
        if (e == 0) writing_[static_cast<int>(out)] = valueNameOf(path);
        return e;
    }
    Errno write(FileHandle file, std::string_view data) override {
        const auto it = writing_.find(static_cast<int>(file));
        if (it != writing_.end()) {
            const std::string line = it->second + "\t" + std::string(data) + "\n";
            static_cast<void>(::write(logFd_, line.data(), line.size()));
        }
        if (++steps_ == killAt_) {
            static_cast<void>(real_.write(file, data.substr(0, data.size() / 2)));
            die("write");
        }
        return real_.write(file, data);
    }
    Errno sync(FileHandle file) override {
        step("fsync");
        return real_.sync(file);
    }
    Errno close(FileHandle file) override {
        if (writing_.erase(static_cast<int>(file)) == 1) step("close");
        return real_.close(file);
    }
    Errno rename(const std::string& from, const std::string& to) override {
        step("rename");
        return real_.rename(from, to);
    }
    Errno renameNoReplace(const std::string& from, const std::string& to) override {
        step("rename");
        return real_.renameNoReplace(from, to);
    }
    Errno remove(const std::string& path) override {
        step("remove");
        return real_.remove(path);
    }
    Errno syncDirectory(const std::string& path) override {
        step("directory fsync");
        return real_.syncDirectory(path);
    }
    Errno checkWritable(const std::string& path) override {
        step("access check");
        return real_.checkWritable(path);
    }

private:
    // A temporary file in any directory: the value it stands for.
    static std::string valueNameOf(const std::string& path) {
        const std::string name = fs::path(path).filename().string();
        const std::string_view value = storage::valueNameOfTemporary(name);
        return value.empty() ? name : std::string(value);
    }
    void step(std::string_view what) {
        if (++steps_ == killAt_) die(what);
    }
    // Logs where the kill fell ("!" and the step), then dies.
    void die(std::string_view what) {
        const std::string line = "!" + std::string(what) + "\n";
        static_cast<void>(::write(logFd_, line.data(), line.size()));
        std::raise(SIGKILL);
    }

    storage::PosixFileLayer real_;
    std::size_t killAt_;
    int logFd_;
    std::size_t steps_ = 0;
    std::map<int, std::string> writing_;  // open temporary file: the value it replaces
};

std::map<std::string, std::string> valuesIn(const fs::path& dir) {
    std::map<std::string, std::string> values;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        values[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    return values;
}

// What the child logged: the texts it wrote, by value name, and the step it died at.
struct WriteLog {
    std::map<std::string, std::set<std::string>> texts;
    std::string killedAt;
};

WriteLog readLog(const fs::path& file) {
    WriteLog log;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("!")) {
            log.killedAt = line.substr(1);
            continue;
        }
        const auto tab = line.find('\t');
        if (tab != std::string::npos) log.texts[line.substr(0, tab)].insert(line.substr(tab + 1));
    }
    return log;
}

struct Launch {
    bool killed = false;
    int status = -1;
};

// Runs one launch of the game on `dir` in a child process, dying at write step `killAt`.
Launch launch(const fs::path& dir, std::uint64_t seed, std::size_t killAt, const fs::path& log) {
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (logFd < 0) throw std::runtime_error("cannot open the write log");
    std::fflush(nullptr);  // nothing buffered may be written twice
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        // The bot runs into the bomb: a game over every few seconds.
        std::vector<std::string> args{GEMWOOD_BINARY, "--headless", "--autoplay-seek", "bomb", "--no-ads", "--seed",
                                      std::to_string(seed), "--frames", std::to_string(kFramesPerLaunch),
                                      "--data-dir", dir.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        KillingFileLayer files(killAt, logFd);
        int status = 99;
        try {
            status = app::runGame(static_cast<int>(args.size()), argv.data(), app::RunHooks{.files = &files});
        } catch (...) {
        }
        std::_Exit(status);
    }
    ::close(logFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Launch result;
    result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Every value file holds a valid text that it held before the launch or that the launch wrote;
// a temporary file may be left, but only under a name no read accepts.
void expectWholeValues(const std::map<std::string, std::string>& before,
                       const std::map<std::string, std::string>& after,
                       const std::map<std::string, std::set<std::string>>& written) {
    for (const auto& [name, text] : after) {
        if (!isValueFile(name)) {
            const bool temporary = isValueFile(storage::valueNameOfTemporary(name));
            EXPECT_TRUE(temporary) << "stray file " << name;
            EXPECT_FALSE(storage::isValidValueFileName(name)) << name << " would be read as a value";
            continue;
        }
        EXPECT_TRUE(validValue(name, text)) << name << " holds '" << text << "'";
        const auto old = before.find(name);
        const auto texts = written.find(name);
        const bool wasThere = old != before.end() && old->second == text;
        const bool wasWritten = texts != written.end() && texts->second.count(text) == 1;
        EXPECT_TRUE(wasThere || wasWritten) << name << " holds '" << text << "', neither its old nor a new value";
    }
    for (const auto& [name, text] : before)
        if (isValueFile(name)) {
            EXPECT_EQ(after.count(name), 1u) << name << " disappeared";
        }
}

class KillDuringSaves : public ::testing::TestWithParam<int> {};

TEST_P(KillDuringSaves, EveryValueFileHoldsAWholeOldOrNewValue) {
    const int shard = GetParam();
    TempDir root;
    const fs::path data = root.path() / "data";
    const fs::path log = root.path() / "writes.log";
    fs::create_directory(data);
    std::mt19937_64 random(static_cast<std::uint64_t>(shard) + 1);
    std::uniform_int_distribution<std::size_t> stepOf(1, kMaxStep);

    int kills = 0, launches = 0;
    std::map<std::string, int> killsByStep;
    while (kills < kKillsPerShard && launches < 3 * kKillsPerShard) {
        const auto before = valuesIn(data);
        const std::size_t killAt = stepOf(random);
        const Launch l = launch(data, static_cast<std::uint64_t>(shard * 10000 + launches), killAt, log);
        ++launches;
        if (!l.killed) {
            ASSERT_EQ(l.status, 0) << "launch " << launches << " failed without being killed";
        }
        kills += l.killed ? 1 : 0;
        const WriteLog written = readLog(log);
        if (l.killed) ++killsByStep[written.killedAt];
        expectWholeValues(before, valuesIn(data), written.texts);
        if (HasFailure()) {
            ADD_FAILURE() << "after launch " << launches << ", killed at write step " << killAt;
            return;
        }
    }
    EXPECT_EQ(kills, kKillsPerShard) << "too few launches reached their kill step";

    // A last launch without a kill starts from what the kills left and plays on.
    const auto before = valuesIn(data);
    const Launch last = launch(data, 1, 0, log);
    EXPECT_FALSE(last.killed);
    EXPECT_EQ(last.status, 0);
    expectWholeValues(before, valuesIn(data), readLog(log).texts);
    std::string steps;
    for (const auto& [step, count] : killsByStep) steps += " " + step + " " + std::to_string(count) + ",";
    if (!steps.empty()) steps.pop_back();
    std::printf("kills survived: %d in %d launches; killed at:%s\n", kills, launches, steps.c_str());
}

INSTANTIATE_TEST_SUITE_P(Shards, KillDuringSaves, ::testing::Range(0, kShards));

}  // namespace
}  // namespace gemwood::testing
