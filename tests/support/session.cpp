/*
 * Runs a program as a child process and turns what it leaves behind into values a test can check.
 * playWithDumps() merges dump lines into a script and hands it to play(), which adds default
 * arguments, goes through runBinary() to runProgram(), and parses the trace into the Session.
 * Running starts a child the same way but returns at once, so a test can signal it or poll it.
 * Captured output, traces and dumps sit in a TempDir, so they have to be read before that object
 * goes.
 */
#include "support/session.hpp"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

extern char** environ;

namespace gemwood::testing {
namespace {

// A file that cannot be opened reads as an empty string, so a run that wrote no trace gives an
// empty trace rather than an error.
std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An empty match accepts every event. The key is tested first because operator[] on a const object
// needs it to exist.
bool contains(const Json& event, const Json& match) {
    for (const auto& [key, value] : match.items())
        if (!event.contains(key) || event[key] != value) return false;
    return true;
}

}  // namespace

TempDir::TempDir() {
    // mkdtemp() overwrites the six X's in place, so the pattern has to be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "gemwood-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error_code, remove_all() reports failure there instead of throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::read(std::string_view name) const { return slurp(path_ / name); }

void TempDir::write(std::string_view name, std::string_view text) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out << text;
}

bool TempDir::exists(std::string_view name) const { return std::filesystem::exists(path_ / name); }

std::vector<std::string> TempDir::files() const { return list(path_); }

std::vector<std::string> TempDir::list(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<Json> Session::events(std::string_view ev) const {
    std::vector<Json> found;
    for (const auto& e : trace)
        if (e.value("ev", "") == ev) found.push_back(e);
    return found;
}

int Session::count(std::string_view ev) const { return static_cast<int>(events(ev).size()); }

Json Session::find(std::string_view ev, const Json& match) const {
    for (const auto& e : trace)
        if (e.value("ev", "") == ev && contains(e, match)) return e;
    return Json();
}

Running::Running(const std::filesystem::path& program, const std::vector<std::string>& args) {
    const auto outFile = io_.path() / "stdout", errFile = io_.path() / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    // These pointers refer into argv's strings, so argv must stay unchanged until the spawn.
    for (auto& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    const int error = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, cargs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Throwing here leaves the object unconstructed: io_ is removed, but ~Running() does not run
    // and so never signals a pid that was not started.
    if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
}

Running::~Running() {
    // Once wait() has reaped the child, its pid may belong to another process, so it must not be
    // killed.
    if (ended_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Reaps the killed child so no zombie stays, and does so before io_, which holds its output
    // files, is removed.
    waitpid(pid_, &status, 0);
}

void Running::signal(int signal) const { ::kill(pid_, signal); }

std::string Running::outputSoFar() const { return slurp(io_.path() / "stdout"); }

Session Running::wait(int timeoutMs) {
    Session s;
    int status = 0;
    // Polls about every 10 ms, beginning at once: a timeout of 25 checks at 0, 10 and 20, and a
    // timeout of 0 checks once. After a timeout the child keeps running and wait() may be called
    // again.
    for (int waited = 0; !ended_ && waited <= timeoutMs; waited += 10) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) ended_ = true;
        else usleep(10'000);
    }
    if (!ended_) return s;
    // Follows the shell's convention: exit code 3 gives 3, death by SIGKILL (9) gives 137.
    s.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    s.out = slurp(io_.path() / "stdout");
    s.err = slurp(io_.path() / "stderr");
    return s;
}

// Only the pointer to the name is kept, so the name must outlive this object. An empty old_ means
// the variable was unset, which differs from set to an empty string.
ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
}

Session runBinary(const std::vector<std::string>& args) { return runProgram(GEMWOOD_BINARY, args); }

// Blocks until the child ends, with no time limit. Output goes to files, so a child that writes a
// lot cannot stall on a full pipe.
Session runProgram(const std::filesystem::path& program, const std::vector<std::string>& args) {
    TempDir io;
    const auto outFile = io.path() / "stdout", errFile = io.path() / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    for (auto& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    pid_t pid = 0;
    Session s;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, cargs.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        throw std::runtime_error("cannot start " + program.string());
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    s.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    s.out = slurp(outFile);
    s.err = slurp(errFile);
    return s;
}

Session play(const TempDir& data, std::string_view script, const std::vector<std::string>& args) {
    TempDir io;
    const auto scriptFile = io.path() / "script.txt", traceFile = io.path() / "trace.jsonl";
    {
        // The inner scope closes the stream, so the whole script is on disk before the child
        // starts.
        std::ofstream out(scriptFile);
        out << script;
    }
    // Advertising off by default: a house card takes the touches under it. "--ads" in `args`
    // switches it on again.
    // The seed is 1 unless `args` names one.
    std::vector<std::string> all{"--headless", "--data-dir", data.path().string(),
                                 "--script", scriptFile.string(), "--trace", traceFile.string(), "--no-ads"};
    // Looks for an argument that is exactly "--seed".
    if (std::find(args.begin(), args.end(), "--seed") == args.end()) all.insert(all.end(), {"--seed", "1"});
    all.insert(all.end(), args.begin(), args.end());
    Session s = runBinary(all);
    std::istringstream lines(slurp(traceFile));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty()) s.trace.push_back(Json::parse(line));
    return s;
}

Json readJson(const std::filesystem::path& file) { return Json::parse(slurp(file)); }

std::vector<Json> playWithDumps(const TempDir& data, std::string_view script, const std::vector<std::int64_t>& ticks,
                                const std::vector<std::string>& args, Session* session) {
    TempDir io;
    struct Line {
        std::int64_t time;
        int order;
        std::string text;
    };
    std::vector<Line> lines;
    std::istringstream in{std::string(script)};
    std::string text;
    while (std::getline(in, text)) {
        const auto first = text.find_first_not_of(" \t");
        if (first == std::string::npos || text[first] == '#') continue;
        // stoll() stops at the first character after the number, so "2700 tap 240 248" gets time
        // 2700. A line that does not start with a number throws.
        lines.push_back(Line{std::stoll(text.substr(first)), 0, text});
    }
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const auto file = io.path() / ("dump" + std::to_string(i) + ".json");
        // Tick 81 becomes 81 * 1000 / 30 = 2700 ms; order 1 puts its dump after a script line at
        // 2700.
        lines.push_back(Line{msOfTick(ticks[i]), 1, std::to_string(msOfTick(ticks[i])) + " dump " + file.string()});
    }
    // Stability keeps script lines of equal time in their written order.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });
    std::string merged;
    for (const auto& l : lines) merged += l.text + "\n";
    Session s = play(data, merged, args);
    std::vector<Json> dumps;
    // Files are numbered by position in ticks, not by time, so the results match the order asked.
    // A dump that was never written gives null.
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const auto file = io.path() / ("dump" + std::to_string(i) + ".json");
        dumps.push_back(std::filesystem::exists(file) ? readJson(file) : Json());
    }
    if (session) *session = std::move(s);
    return dumps;
}

bool hasObject(const Json& dump, std::string_view name) {
    // A null dump has no "objects" either, so it counts as holding none.
    if (dump.contains("objects"))
        for (const auto& o : dump["objects"])
            if (o.value("name", "") == name) return true;
    return false;
}

Json object(const Json& dump, std::string_view name) {
    if (dump.contains("objects"))
        for (const auto& o : dump["objects"])
            if (o.value("name", "") == name) return o;
    // ADD_FAILURE() does not stop the test, so the caller still gets an empty object to go on
    // with.
    ADD_FAILURE() << "no object named " << name;
    return Json::object();
}

int built(const Session& s, std::string_view scene) {
    int n = 0;
    for (const auto& e : s.events("scene")) n += e["op"] == "new" && e["name"] == scene ? 1 : 0;
    return n;
}

std::vector<std::string> focusTrail(const Session& s) {
    std::vector<std::string> ids;
    // The conversion to a string throws when an id is not a JSON string.
    for (const auto& e : s.events("focus")) ids.push_back(e["id"]);
    return ids;
}

}  // namespace gemwood::testing
