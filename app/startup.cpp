#include "app/startup.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cerrno>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>

#include "app/autoplay.hpp"
#include "engine/backend.hpp"
#include "engine/line_file.hpp"
#include "engine/printable.hpp"
#include "app/replay.hpp"
#include "app/rule_tally.hpp"
#include "app/scores_client.hpp"
#include "game/maingame.hpp"
#include "scenes/credits.hpp"
#include "scenes/help.hpp"
#include "scenes/options.hpp"
#include "scenes/reload.hpp"
#include "services/scene_names.hpp"
#include "storage/catalog.hpp"
#include "storage/file_layer.hpp"
#include "storage/folder_lock.hpp"
#include "storage/memory_file_layer.hpp"
#include "storage/value_files.hpp"

#ifndef GEMWOOD_VERSION
#define GEMWOOD_VERSION "1.0"
#endif

namespace gemwood::app {
namespace {

// The launch counter: each launch moves it one step until the prompt is due at "3".
struct LaunchStep {
    std::string_view read, written;
};
constexpr std::array kLaunchSteps{LaunchStep{"0", "1"}, LaunchStep{"1", "2"}, LaunchStep{"2", "3"}};
constexpr std::string_view kPromptDue = "3";
constexpr std::string_view kNeverAskAgain = "10";
constexpr std::string_view kAskAgainLater = "0";
// The folder name the values of a session without a data folder are kept under, in memory.
constexpr std::string_view kMemoryDocuments = "/session-only";

// A whole number, zero or more, with a message of its own: CLI11's NonNegativeNumber names
// the largest double, all three hundred digits of it.
const CLI::Validator kWholeNumber(
    [](const std::string& text) {
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc{} || end != text.data() + text.size() || value < 0)
            return std::string("must be a whole number, 0 or more");
        return std::string();
    },
    "NUMBER>=0");

// Reads a script or a recording (`what`) through `reader` a line at a time, the file never
// held whole. False, with one console line and status 2, where it cannot be read, is larger
// than `maxBytes` or has a bad line.
template <typename Reader>
bool readInputFile(const std::string& file, std::string_view what, std::size_t maxBytes, Reader& reader, int& status) {
    const std::string shown = engine::printable(file);
    try {
        const engine::LinesRead read =
            engine::readLines(file, maxBytes, [&reader](std::string_view line) { reader.addLine(line); });
        if (read.tooLarge) {
            std::fprintf(stderr, "the %.*s %s is larger than %zu MiB\n", static_cast<int>(what.size()), what.data(),
                         shown.c_str(), maxBytes / (1024 * 1024));
            status = 2;
            return false;
        }
        if (read.error != 0) {
            std::fprintf(stderr, "cannot read the %.*s %s (%s)\n", static_cast<int>(what.size()), what.data(),
                         shown.c_str(), std::generic_category().message(read.error).c_str());
            status = 2;
            return false;
        }
    } catch (const engine::ScriptError& e) {
        std::fprintf(stderr, "%s: %s\n", shown.c_str(), engine::printable(e.what()).c_str());
        status = 2;
        return false;
    }
    return true;
}

}  // namespace

void registerScenes(engine::SceneManager& scenes, services::Services& services) {
    // Every way back to the game builds it again: its art is kept for that build.
    scenes.add(
        services::kMainGameScene, [&services](engine::Context& ctx) { return game::makeMainGame(ctx, services); },
        engine::ScenePictures::KeptForNextBuild);
    scenes.add(services::kReloadScene, [](engine::Context& ctx) { return scenes::makeReloadScene(ctx); });
    scenes.add(services::kOptionsScene, [&services](engine::Context& ctx) { return scenes::makeOptionsScreen(ctx, services); });
    scenes.add(services::kHelpScene, [](engine::Context& ctx) { return scenes::makeHelpScreen(ctx); });
    scenes.add(services::kCreditsScene, [](engine::Context& ctx) { return scenes::makeCreditsScreen(ctx); });
}

void checkRatingPrompt(engine::Engine& engine, AppServices& services) {
    const std::string count = services.shared.values.read(storage::kRatingFile);
    for (const auto& step : kLaunchSteps) {
        if (count == step.read) {
            services.shared.values.write(storage::kRatingFile, step.written);
            return;
        }
    }
    // Without a store page to open (a browser has no store) there is nothing to ask for; the
    // count stays due, for the first launch that has one.
    if (count != kPromptDue || services.config.storeRatingUrl.empty()) return;
    // The alert does not block: the game scene is built behind it and the answer comes later.
    engine.widgets().showAlert("Will You Submit a Rating?", "", {"Rate This Game", "Remind Me Later", "No, Thanks"},
                               [&engine, &services](const engine::AlertEvent& answer) {
                                   if (answer.action != "clicked") return;
                                   switch (answer.index) {
                                       case 1:
                                           services.shared.values.write(storage::kRatingFile, kNeverAskAgain);
                                           engine.device().openUrl(services.config.storeRatingUrl);
                                           break;
                                       case 2: services.shared.values.write(storage::kRatingFile, kAskAgainLater); break;
                                       case 3: services.shared.values.write(storage::kRatingFile, kNeverAskAgain); break;
                                       default: break;
                                   }
                               });
}

void reportMemoryHourly(engine::Engine& engine) {
    constexpr std::int64_t kHourMs = 3'600'000;
    auto report = [&engine] {
        long pages = 0, resident = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
            std::fclose(f);
        }
        const double mib = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
        std::printf("game hour %lld: resident memory %.1f MiB\n",
                    static_cast<long long>(engine.now().wholeMs() / kHourMs), mib);
        std::fflush(stdout);
    };
    report();
    engine.app().every(kHourMs, report);
}

void startUp(engine::Engine& engine, AppServices& services) {
    engine.device().hideStatusBar();
    engine.device().setIdleTimer(false);
    engine::Node rootGroup = engine.display().newGroup(engine.display().stage());
    rootGroup.setName("rootGroup");
    services.ads.openSessions();
    engine.placeSceneView(rootGroup);
    registerScenes(engine.scenes(), services.shared);
    checkRatingPrompt(engine, services);
    engine.scenes().request(services::kMainGameScene);
}

namespace {

// Removes a replay's own data folder when the run is over.
struct RemoveOnExit {
    std::filesystem::path dir;
    RemoveOnExit() = default;
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;
    ~RemoveOnExit() {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
};

}  // namespace

// Everything one run of the game holds, in the order it is built and torn down.
struct Session {
    RemoveOnExit replayDir;
    // Held for the whole run: two copies on one folder would each write back the records they
    // read at their start, and the later game over would undo the other's.
    std::optional<storage::FolderLock> folderLock;
    std::unique_ptr<engine::Engine> engine;
    storage::PosixFileLayer posixFiles;
    storage::MemoryFileLayer memoryFiles;
    bool inMemory = false;  // no usable data folder: the values live in memoryFiles
    // A replay's pictures (a score card the run shared): made as the run made them, kept here.
    storage::MemoryFileLayer replayPictures;
    std::unique_ptr<storage::ValueFiles> values;
    AppConfig config;
    std::unique_ptr<Advertising> ads;
    std::unique_ptr<ScoresClient> scores;
    std::unique_ptr<AppServices> services;
    bool memoryReport = false;
    std::unique_ptr<RuleTally> tally;  // --rule-report

    // Tick 0 of the run.
    std::function<void(engine::Engine&)> startup() {
        return [this](engine::Engine& e) {
            if (memoryReport) reportMemoryHourly(e);
            startUp(e, *services);
        };
    }
};

namespace {

// Parses the command line and builds the session. Null, with the exit status in `status`,
// where the run ends before it starts (help, version, a bad option, a missing asset).
std::unique_ptr<Session> prepareSession(int argc, char** argv, const RunHooks& hooks, const engine::Assets& assets,
                                        int& status) {
    status = 0;
    CLI::App cli{"Gemwood: tilt to steer through the forest, collect gems, dodge the bunnies."};
    cli.set_version_flag("--version", std::string("gemwood ") + GEMWOOD_VERSION);
    bool headless = false, simulator = false, fullscreen = false, noAds = false, verbose = false;
    std::int64_t frames = -1;
    std::uint64_t seed = 0;
    std::string dataDir, deviceModel = "Desktop", platform = engine::kInBrowser ? "Web" : "Linux", screenshot,
                         scriptFile, traceFile;
    cli.add_flag("--headless", headless, "Run without a window or sound device, as fast as possible");
    bool realtime = false;
    cli.add_flag("--realtime", realtime, "With --headless: keep to the wall clock, as a window does");
    cli.add_option("--frames", frames, "Stop after this many frames")->check(kWholeNumber);
    auto* seedOption = cli.add_option("--seed", seed, "Base random seed (default: the clock)");
    cli.add_option("--data-dir", dataDir, "Where the player's value files live");
    cli.add_option("--device-model", deviceModel, "The device model to report (\"iPad\" moves some layouts)");
    cli.add_flag("--simulator", simulator, "Report a simulator instead of a device");
    cli.add_option("--platform", platform, "The platform name to report");
    cli.add_option("--screenshot", screenshot, "After the last frame, write the screen as a 960x640 PNG");
    cli.add_option("--script", scriptFile, "Input script to play");
    cli.add_option("--trace", traceFile, "Write the trace as JSON lines ('-' for standard output)");
    std::vector<std::int64_t> dumpTimes;
    cli.add_option("--dump-at", dumpTimes, "Print the state dump as one line at these game times (ms)")
        ->delimiter(',')
        ->check(kWholeNumber);
    cli.add_flag("--fullscreen", fullscreen, "Start in full screen (F11 toggles)");
    cli.add_flag("--verbose", verbose, "Also print the advertising networks' messages on the console");
    cli.add_flag("--no-ads,!--ads", noAds, "Switch both advertising networks off (--ads undoes an earlier --no-ads)");
    bool autoplay = false, focused = false;
    std::vector<std::string> seek;
    cli.add_flag("--autoplay", autoplay, "Let the game play itself");
    cli.add_flag("--autoplay-focused", focused,
                 "Let it play run after run, without pauses or visits to the menus (implies --autoplay)");
    cli.add_option("--autoplay-seek", seek, "Let it steer to these objects instead (implies --autoplay)")->delimiter(',');
    bool memoryReport = false, ruleReport = false;
    cli.add_flag("--memory-report", memoryReport, "Print the resident memory at every hour of game time");
    cli.add_flag("--rule-report", ruleReport,
                 "At the end, print how often each rule of play happened; exit 1 if one never did");
    std::string recordFile, replayFile, runsOutDir;
    cli.add_option("--record", recordFile, "Record the seed and every input, with a state hash each second");
    cli.add_option("--runs-out", runsOutDir, "Write each finished run's record, as the game sends it, as DIR/run-K.json");
    std::string scoresUrl;
    bool noNetwork = false;
    cli.add_option("--scores-url", scoresUrl, "The scores service to send runs to (as scores_url in settings.conf)")
        ->check([](const std::string& url) {
            std::string parsed;
            return parseScoresUrl(url, parsed) && !url.empty() ? std::string() : std::string("not an http:// or https:// address");
        });
    cli.add_flag("--no-network", noNetwork, "No network call at all (no scores service)");
    cli.add_option("--replay", replayFile, "Play a recording back headless; exit 1 where it diverges");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        status = cli.exit(e);
        return nullptr;
    } catch (const CLI::CallForVersion& e) {
        status = cli.exit(e);
        return nullptr;
    } catch (const CLI::ParseError& e) {
        cli.exit(e);
        status = 2;
        return nullptr;
    }

    Recording replay;
    if (!replayFile.empty()) {
        RecordingReader reader;
        if (!readInputFile(replayFile, "recording", kMaxRecordingBytes, reader, status)) return nullptr;
        try {
            replay = reader.finish();
        } catch (const engine::ScriptError& e) {
            std::fprintf(stderr, "%s: %s\n", engine::printable(replayFile).c_str(), engine::printable(e.what()).c_str());
            status = 2;
            return nullptr;
        }
        headless = true;
        seed = replay.header.seed;
        deviceModel = replay.header.model;
        platform = replay.header.platform;
        simulator = replay.header.simulator;
        noAds = replay.header.adsOff;
    }

    engine::RunOptions options;
    options.headless = headless;
    options.realtime = realtime;
    options.profile = hooks.profile;
    if (frames >= 0) options.frames = frames;
    options.screenshot = screenshot;
    options.trace = traceFile;
    options.fullscreen = fullscreen;
    if (!scriptFile.empty()) {
        engine::ScriptReader reader;
        if (!readInputFile(scriptFile, "script", std::numeric_limits<std::size_t>::max(), reader, status)) return nullptr;
        options.script = reader.finish();
    }
    if (!replayFile.empty()) options.script = std::move(replay.commands);
    // Console dumps take their place among the script's lines, after those of their moment.
    for (const std::int64_t ms : dumpTimes) {
        engine::ScriptCommand dump;
        dump.kind = engine::InputKind::Dump;
        dump.timeMs = ms;
        dump.file = std::string(engine::kConsoleDump);
        options.script.push_back(dump);
    }
    std::stable_sort(options.script.begin(), options.script.end(),
                     [](const engine::ScriptCommand& a, const engine::ScriptCommand& b) { return a.timeMs < b.timeMs; });
    const bool scriptQuits = std::any_of(options.script.begin(), options.script.end(),
                                         [](const engine::ScriptCommand& c) { return c.kind == engine::InputKind::Quit; });
    if (headless && !options.frames && !scriptQuits) {
        std::fprintf(stderr, "a headless run needs --frames or a script that quits\n");
        status = 2;
        return nullptr;
    }

    auto session = std::make_unique<Session>();
    session->memoryReport = memoryReport;
    options.device.model = deviceModel;
    options.device.simulator = simulator;
    options.device.platform = platform;
    options.device.baseSeed = seedOption->count() || !replayFile.empty() ? seed : static_cast<std::uint64_t>(std::time(nullptr));
    // A replay starts from the value files the recording found, in a folder of its own: in the
    // player's folder they would replace the player's records.
    if (!replayFile.empty() && dataDir.empty()) {
        std::error_code tempError;
        const std::filesystem::path tempRoot = std::filesystem::temp_directory_path(tempError);
        std::string pattern = (tempRoot / "gemwood-replay-XXXXXX").string();
        if (!tempError && !mkdtemp(pattern.data())) tempError.assign(errno, std::generic_category());
        if (tempError) {
            std::fprintf(stderr, "gemwood: cannot make a folder for the replay in the temporary directory (%s); "
                                 "set TMPDIR to a folder that can be written, or give --data-dir\n",
                         tempError.message().c_str());
            status = 1;
            return nullptr;
        }
        dataDir = pattern;
        session->replayDir.dir = pattern;
    }
    std::filesystem::path documents = dataDir.empty() ? engine::defaultDocumentsDir() : std::filesystem::path(dataDir);
    std::error_code ec;
    if (!documents.empty()) std::filesystem::create_directories(documents, ec);
    // With no folder to use, the values live in memory for the session: anywhere else (the
    // working folder, the root) would be a place the player never chose.
    session->inMemory = documents.empty() || ec;
    if (documents.empty())
        std::printf("no data directory (neither XDG_DATA_HOME nor HOME is an absolute path): records are kept "
                    "for this session only\n");
    else if (ec)
        std::printf("cannot use the data directory %s: records are kept for this session only\n",
                    engine::printable(documents.string()).c_str());
    if (session->inMemory) {
        documents = kMemoryDocuments;
    } else {
        session->folderLock.emplace(documents.string());
        if (session->folderLock->state() == storage::FolderLock::State::Busy) {
            std::fprintf(stderr, "gemwood: the data directory %s is in use by another copy of the game\n",
                         engine::printable(documents.string()).c_str());
            status = 1;
            return nullptr;
        }
        // Ours alone now, so a temporary file here is one a killed write left.
        if (session->folderLock->state() == storage::FolderLock::State::Held)
            storage::removeStaleTemporaryFiles(documents.string());
        if (session->folderLock->state() == storage::FolderLock::State::Failed)
            std::fprintf(stderr, "gemwood: cannot lock the data directory %s (%s); another copy could use it too\n",
                         engine::printable(documents.string()).c_str(),
                         std::generic_category().message(session->folderLock->error()).c_str());
    }
    session->values = std::make_unique<storage::ValueFiles>(
        documents.string(), hooks.files != nullptr ? *hooks.files
                            : session->inMemory     ? static_cast<storage::FileLayer&>(session->memoryFiles)
                                                    : session->posixFiles);
    // A replay that starts from other values than the recording's would not play as recorded.
    if (!restoreValueFiles(*session->values, replay.header)) {
        std::fprintf(stderr, "gemwood: cannot put the recording's value files in %s, so the replay cannot play as recorded\n",
                     engine::printable(documents.string()).c_str());
        status = 1;
        return nullptr;
    }
    options.device.documentsDir = documents;
    if ((autoplay || focused || !seek.empty()) && replayFile.empty())
        options.autopilot = Autoplay(AutoplayOptions{options.device.baseSeed, seek, focused});
    if (!recordFile.empty()) {
        const RecordingHeader header{options.device.baseSeed, deviceModel, platform, simulator, noAds,
                                     session->inMemory ? decltype(RecordingHeader::files){} : snapshotValueFiles(documents)};
        std::ofstream out(recordFile, std::ios::trunc);
        out << formatRecordingHeader(header);
        out.close();
        if (!out) {
            std::fprintf(stderr, "cannot write the recording %s\n", engine::printable(recordFile).c_str());
            status = 1;
            return nullptr;
        }
        options.record = recordFile;
    }

    // The scores service talks only where the player set one (a browser: its page's own site),
    // in a session of their own: a replay, a recording or a headless run sends nothing unless
    // its command line names a service.
    std::string parsedUrl;
    parseScoresUrl(scoresUrl, parsedUrl);
    scoresUrl = parsedUrl;
    const AppConfig fileConfig = loadAppConfig(defaultConfigDir());
    const bool ownSession = replayFile.empty() && recordFile.empty();
    const bool scoresOn = !noNetwork && ownSession &&
                          (!scoresUrl.empty() || (!headless && (engine::kInBrowser || !fileConfig.scoresUrl.empty())));
    options.network = scoresOn;
    try {
        session->engine = std::make_unique<engine::Engine>(std::move(options), assets);
        engine::Engine& engine = *session->engine;
        if (ruleReport) {
            session->tally = std::make_unique<RuleTally>();
            engine.trace().observe([tally = session->tally.get()](std::string_view ev, const engine::Json& fields) {
                tally->note(ev, fields);
            });
        }
        session->values->setObserver([&engine](const storage::ValueFileEvent& e) {
            if (e.kind == storage::ValueFileEventKind::Read) {
                engine.trace().emit("read", [&] { return engine::Json{{"file", e.file}, {"text", e.text}, {"created", e.created}}; });
                return;
            }
            engine.trace().emit("write", [&] { return engine::Json{{"file", e.file}, {"text", e.text}, {"ok", e.ok}}; });
            engine.device().noteDocumentWrite();
        });
        session->config = fileConfig;
        session->config.verbose = verbose;
        session->ads = makeAdvertising(engine.app(), session->config, session->config.adsOn && !noAds);
        if (!runsOutDir.empty()) std::filesystem::create_directories(runsOutDir);
        ScoresSetup scores{scoresUrl, scoresOn, runsOutDir};
        if (scoresUrl.empty() && !engine::kInBrowser) scores.baseUrl = session->config.scoresUrl;
        session->scores = std::make_unique<ScoresClient>(engine, *session->values, scores);
        session->services = std::make_unique<AppServices>(
            AppServices{services::Services{*session->values, *session->ads, *session->scores,
                                           replayFile.empty() ? static_cast<storage::FileLayer&>(session->posixFiles)
                                                              : session->replayPictures},
                        *session->ads, session->config});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gemwood: %s\n", engine::printable(e.what()).c_str());
        status = 1;
        return nullptr;
    }
    return session;
}

}  // namespace

int runGame(int argc, char** argv, const RunHooks& hooks) {
#ifdef __GLIBC__
    // Pictures are decoded on helper threads, which live for one batch: large blocks go
    // straight to the system and back when freed, and the helpers share the one allocation
    // arena, where the textures reuse what their decoded pictures left, instead of each
    // keeping an arena of its own resident with nobody to use it.
    constexpr int kLargeBlockBytes = 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
    mallopt(M_ARENA_MAX, 1);
#endif
    // Under a file-size limit a write past it fails with EFBIG, which the value files handle as
    // any failed write; the default action would kill the game mid-save.
    std::signal(SIGXFSZ, SIG_IGN);
#ifndef __EMSCRIPTEN__
    // Before the data folder is locked: a stop asked for while the game starts is kept and
    // ends the first tick, rather than killing a game that holds its files.
    engine::catchStopSignals();
#endif
    int status = 0;
    const std::unique_ptr<Session> session =
        prepareSession(argc, argv, hooks, engine::Assets::forRunningProgram(), status);
    if (!session) return status;
    try {
        status = session->engine->run(session->startup());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gemwood: %s\n", engine::printable(e.what()).c_str());
        return 1;
    }
    if (session->tally) {
        std::fputs(session->tally->report().c_str(), stdout);
        std::fflush(stdout);
        if (status == 0 && !session->tally->neverExercised().empty()) status = 1;
    }
    return status;
}

#ifdef __EMSCRIPTEN__
int startGameInBrowser(int argc, char** argv) {
    // The page owns the loop: the session lives until the game quits, long after this returns.
    static std::unique_ptr<Session> session;
    int status = 0;
    session = prepareSession(argc, argv, {}, engine::Assets::forRunningProgram(), status);
    if (!session) return status;
    session->engine->runInBrowser(session->startup(), [](int) {});
    return 0;
}
#endif

}  // namespace gemwood::app
