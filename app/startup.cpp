#include "app/startup.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/maingame.hpp"
#include "scenes/reload.hpp"
#include "storage/catalog.hpp"
#include "storage/file_layer.hpp"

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

}  // namespace

void registerScenes(engine::SceneManager& scenes, Services& services) {
    scenes.add("maingame", [&services](engine::Context& ctx) { return game::makeMainGame(ctx, services); });
    scenes.add("gotomainmenu", [](engine::Context& ctx) { return scenes::makeReloadScene(ctx); });
}

void checkRatingPrompt(engine::Engine& engine, Services& services) {
    const std::string count = services.values.read(storage::kRatingFile);
    for (const auto& step : kLaunchSteps) {
        if (count == step.read) {
            services.values.write(storage::kRatingFile, step.written);
            return;
        }
    }
    if (count != kPromptDue) return;
    // The alert does not block: the game scene is built behind it and the answer comes later.
    engine.widgets().showAlert("Will You Submit a Rating?", "", {"Rate This Game", "Remind Me Later", "No, Thanks"},
                               [&engine, &services](const engine::AlertEvent& answer) {
                                   if (answer.action != "clicked") return;
                                   switch (answer.index) {
                                       case 1:
                                           services.values.write(storage::kRatingFile, kNeverAskAgain);
                                           engine.device().openUrl(services.config.storeRatingUrl);
                                           break;
                                       case 2: services.values.write(storage::kRatingFile, kAskAgainLater); break;
                                       case 3: services.values.write(storage::kRatingFile, kNeverAskAgain); break;
                                       default: break;
                                   }
                               });
}

void startUp(engine::Engine& engine, Services& services) {
    engine.device().hideStatusBar();
    engine.device().setIdleTimer(false);
    engine::Node rootGroup = engine.display().newGroup(engine.display().stage());
    rootGroup.setName("rootGroup");
    services.ads.openSessions();
    engine.placeSceneView(rootGroup);
    registerScenes(engine.scenes(), services);
    checkRatingPrompt(engine, services);
    engine.scenes().request("maingame");
}

int runGame(int argc, char** argv) {
    CLI::App cli{"Gemwood: tilt to steer through the forest, collect gems, dodge the bunnies."};
    cli.set_version_flag("--version", std::string("gemwood ") + GEMWOOD_VERSION);
    bool headless = false, simulator = false, fullscreen = false;
    std::int64_t frames = -1;
    std::uint64_t seed = 0;
    std::string dataDir, deviceModel = "Desktop", platform = "Linux", screenshot, scriptFile, traceFile;
    cli.add_flag("--headless", headless, "Run without a window or sound device, as fast as possible");
    cli.add_option("--frames", frames, "Stop after this many frames")->check(CLI::NonNegativeNumber);
    auto* seedOption = cli.add_option("--seed", seed, "Base random seed (default: the clock)");
    cli.add_option("--data-dir", dataDir, "Where the player's value files live");
    cli.add_option("--device-model", deviceModel, "The device model to report (\"iPad\" moves some layouts)");
    cli.add_flag("--simulator", simulator, "Report a simulator instead of a device");
    cli.add_option("--platform", platform, "The platform name to report");
    cli.add_option("--screenshot", screenshot, "After the last frame, write the screen as a 960x640 PNG");
    cli.add_option("--script", scriptFile, "Input script to play");
    cli.add_option("--trace", traceFile, "Write the trace as JSON lines ('-' for standard output)");
    cli.add_flag("--fullscreen", fullscreen, "Start in full screen (F11 toggles)");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        cli.exit(e);
        return 2;
    }

    engine::RunOptions options;
    options.headless = headless;
    if (frames >= 0) options.frames = frames;
    options.screenshot = screenshot;
    options.trace = traceFile;
    options.fullscreen = fullscreen;
    if (!scriptFile.empty()) {
        std::ifstream in(scriptFile);
        if (!in) {
            std::fprintf(stderr, "cannot read the script %s\n", scriptFile.c_str());
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        try {
            options.script = engine::parseScript(text.str());
        } catch (const engine::ScriptError& e) {
            std::fprintf(stderr, "%s: %s\n", scriptFile.c_str(), e.what());
            return 2;
        }
    }
    const bool scriptQuits = std::any_of(options.script.begin(), options.script.end(),
                                         [](const engine::ScriptCommand& c) { return c.kind == engine::InputKind::Quit; });
    if (headless && !options.frames && !scriptQuits) {
        std::fprintf(stderr, "a headless run needs --frames or a script that quits\n");
        return 2;
    }

    options.device.model = deviceModel;
    options.device.simulator = simulator;
    options.device.platform = platform;
    options.device.baseSeed = seedOption->count() ? seed : static_cast<std::uint64_t>(std::time(nullptr));
    std::filesystem::path documents = dataDir.empty() ? engine::defaultDocumentsDir() : std::filesystem::path(dataDir);
    std::error_code ec;
    if (!documents.empty()) std::filesystem::create_directories(documents, ec);
    if (documents.empty() || ec)
        std::printf("cannot use the data directory %s: records will not be kept\n", documents.string().c_str());
    options.device.documentsDir = documents;

    try {
        engine::Engine engine(std::move(options), engine::Assets::forExecutable(argv[0]));
        storage::PosixFileLayer files;
        storage::ValueFiles values(documents.string(), files);
        values.setObserver([&engine](const storage::ValueFileEvent& e) {
            if (e.kind == storage::ValueFileEventKind::Read)
                engine.trace().emit("read", engine::Json{{"file", e.file}, {"text", e.text}, {"created", e.created}});
            else
                engine.trace().emit("write", engine::Json{{"file", e.file}, {"text", e.text}, {"ok", e.ok}});
        });
        Advertising ads(engine.trace());
        const AppConfig config = loadAppConfig(defaultConfigDir());
        Services services{values, ads, config};
        return engine.run([&services](engine::Engine& e) { startUp(e, services); });
    } catch (const engine::AssetError& e) {
        std::fprintf(stderr, "gemwood: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gemwood: %s\n", e.what());
        return 1;
    }
}

}  // namespace gemwood::app
