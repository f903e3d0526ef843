// gemwood-bench: holds one seeded autoplay session against the floors of this machine,
// measured in the same run: the bare physics step, and the same draw list replayed with
// plain SDL calls.
#include <SDL.h>
#include <SDL_image.h>
#include <box2d/box2d.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.hpp"
#include "engine/canvas.hpp"
#include "engine/engine.hpp"

// Every heap allocation of the process is counted, to find those made per frame. With
// --alloc-sites the call stacks of those made in play are kept too, in a fixed table.
namespace {
std::atomic<std::uint64_t> gAllocations{0};

struct AllocSite {
    void* frames[14];
    int depth;
};
constexpr int kMaxSites = 20000;
AllocSite gSites[kMaxSites];
std::atomic<bool> gKeepSites{false};
std::atomic<int> gSiteCount{0};
thread_local bool gInBacktrace = false;

void keepSite() {
    if (gInBacktrace) return;
    gInBacktrace = true;
    const int i = gSiteCount.fetch_add(1);
    if (i < kMaxSites) gSites[i].depth = backtrace(gSites[i].frames, 14);
    gInBacktrace = false;
}
}  // namespace

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (gKeepSites.load(std::memory_order_relaxed)) keepSite();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::min<double>(static_cast<double>(v.size() - 1), p * static_cast<double>(v.size() - 1)));
    return v[i];
}

// A fresh data directory for each run, removed afterwards.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gemwood-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

enum class Output { Headless, Window };
// Who plays: the bot, or the script alone.
enum class Player { Bot, Script };

int runSession(const std::string& exe, std::vector<std::string> args, engine::Profile* profile,
               const std::string& script = "", Output output = Output::Headless, Player player = Player::Bot) {
    TempDir data;
    std::vector<std::string> all{exe, "--no-ads", "--seed", "42", "--data-dir", data.path.string()};
    if (player == Player::Bot) all.insert(all.begin() + 1, "--autoplay");
    if (output == Output::Headless) all.insert(all.begin() + 1, "--headless");
    if (!script.empty()) {
        const auto file = data.path / "script.txt";
        std::ofstream(file) << script;
        all.push_back("--script");
        all.push_back(file.string());
    }
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The game prints a few console lines of its own; they are not the benchmark's.
    std::fflush(stdout);
    const int saved = dup(1);
    if (std::FILE* devnull = std::fopen("/dev/null", "w")) {
        dup2(fileno(devnull), 1);
        std::fclose(devnull);
    }
    const int status = gemwood::app::runGame(static_cast<int>(all.size()), argv.data(), {profile});
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
#ifdef __GLIBC__
    // A player's game is one session in a process of its own; here the sessions follow one
    // another in one process. What a session freed goes back to the system before the next,
    // so that the peak resident figure is one session's, not that plus the free memory the
    // sessions before it left in the allocator.
    malloc_trim(0);
#endif
    return status;
}

// The floor of the simulation: a bare Box2D step of the bodies a run has (the player and
// eleven sensors), each moved by position before the step as the game moves them.
double barePhysicsStepMs(int steps) {
    b2World world(b2Vec2(0, 0));
    world.SetAllowSleeping(false);
    std::vector<b2Body*> bodies;
    for (int i = 0; i < 12; ++i) {
        b2BodyDef def;
        def.type = i == 0 ? b2_kinematicBody : b2_dynamicBody;
        def.fixedRotation = true;
        def.allowSleep = false;
        b2Body* body = world.CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(0.3f, 0.5f);
        b2FixtureDef fd;
        fd.shape = &box;
        fd.isSensor = true;
        fd.filter.categoryBits = i == 0 ? 2 : 4;
        fd.filter.maskBits = i == 0 ? 6 : 3;
        body->CreateFixture(&fd);
        bodies.push_back(body);
    }
    const auto start = Clock::now();
    for (int s = 0; s < steps; ++s) {
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            const float y = static_cast<float>((s * 7 + static_cast<int>(i) * 53) % 400) / 32.0f;
            bodies[i]->SetTransform(b2Vec2(static_cast<float>(i) * 1.2f, i == 0 ? 6.0f : y), 0);
        }
        world.Step(1.0f / 30.0f, 4, 2);
    }
    return msSince(start) / steps;
}

// Replays a captured draw list (its clear included) with plain SDL calls on the same
// renderer and textures.
double replayDrawList(SDL_Renderer* renderer, const std::vector<engine::DrawOp>& list) {
    const auto start = Clock::now();
    for (const auto& op : list) {
        const SDL_FRect dst{op.x, op.y, op.w, op.h};
        if (op.texture) {
            auto* t = static_cast<SDL_Texture*>(const_cast<void*>(op.texture));
            const SDL_Rect src{op.src.x, op.src.y, op.src.w, op.src.h};
            SDL_SetTextureBlendMode(t, op.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            SDL_SetTextureColorMod(t, op.r, op.g, op.b);
            SDL_SetTextureAlphaMod(t, op.a);
            SDL_RenderCopyF(renderer, t, op.src.w > 0 ? &src : nullptr, &dst);
        } else {
            SDL_SetRenderDrawBlendMode(renderer, op.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer, op.r, op.g, op.b, op.a);
            SDL_RenderFillRectF(renderer, &dst);
        }
    }
    SDL_RenderFlush(renderer);
    return msSince(start);
}

// CPU time the whole process has used, every thread of it (the renderer's, the mixer's).
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// CPU and wall time summed over the intervals a measurement counts.
struct CpuMeter {
    double cpu = 0, wall = 0;
    double lastCpu = 0;
    Clock::time_point lastWall = Clock::now();
    // Ends an interval; it counts when `counted`.
    void mark(bool counted) {
        const double c = cpuMs();
        const auto w = Clock::now();
        if (counted) {
            cpu += c - lastCpu;
            wall += std::chrono::duration<double, std::milli>(w - lastWall).count();
        }
        lastCpu = c;
        lastWall = w;
    }
    // Share of one core used over the counted intervals.
    double load() const { return wall > 0 ? cpu / wall : 0; }
};

// The window's floor: the game's window, renderer and pacing that only show one
// full-screen picture (the game's background) at 30 frames a second.
double barePresentLoad(const std::string& assetDir, double seconds) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
    double load = 0;
    SDL_Window* window = SDL_CreateWindow("gemwood-bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 640,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    SDL_Surface* picture = IMG_Load((assetDir + "/background-standard@2x.png").c_str());
    SDL_Texture* texture = renderer && picture ? SDL_CreateTextureFromSurface(renderer, picture) : nullptr;
    if (texture) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        CpuMeter meter;
        const auto start = Clock::now();
        const auto tick = std::chrono::microseconds(1000000 / 30);
        const int warmUp = 15, frames = warmUp + static_cast<int>(seconds * 30);
        for (int f = 0; f < frames; ++f) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
            }
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            meter.mark(f > warmUp);
            std::this_thread::sleep_until(start + (f + 1) * tick);
        }
        load = meter.load();
    }
    if (texture) SDL_DestroyTexture(texture);
    if (picture) SDL_FreeSurface(picture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return load;
}

// Steady play in a real window: the CPU a second of play costs, ticks paced by the wall
// clock and every frame presented. Counted from the second second of play on.
double windowPlayLoad(const std::string& exe, double seconds);

// Prints the commonest call stacks of the allocations kept, most frequent first.
void printAllocSites(int count) {
    std::map<std::vector<void*>, int> bySite;
    const int kept = std::min(gSiteCount.load(), kMaxSites);
    for (int i = 0; i < kept; ++i) ++bySite[std::vector<void*>(gSites[i].frames + 1, gSites[i].frames + gSites[i].depth)];
    std::vector<std::pair<int, std::vector<void*>>> sites;
    for (const auto& [frames, n] : bySite) sites.emplace_back(n, frames);
    std::sort(sites.begin(), sites.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (sites.empty()) std::printf("no allocation in play\n");
    for (int i = 0; i < count && i < static_cast<int>(sites.size()); ++i) {
        std::printf("%d allocations from\n", sites[static_cast<std::size_t>(i)].first);
        for (void* pc : sites[static_cast<std::size_t>(i)].second) {
            // Functions without a dynamic symbol are shown as an offset for addr2line.
            Dl_info info{};
            if (!dladdr(pc, &info)) continue;
            int status = 0;
            char* name = info.dli_sname ? abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status) : nullptr;
            std::printf("    %.150s  +%#lx\n", name ? name : (info.dli_sname ? info.dli_sname : "?"),
                        static_cast<unsigned long>(static_cast<char*>(pc) - static_cast<char*>(info.dli_fbase)));
            std::free(name);
        }
    }
}

// Steady play: the game scene settled, with the run's score on screen (from the start of a
// run to its game over, pauses included).
bool inPlay(engine::Engine& e) {
    return e.scenes().currentName() == "maingame" && !e.scenes().changing() &&
           e.display().findNamed("scoreCounter").visible();
}

double windowPlayLoad(const std::string& exe, double seconds) {
    engine::Profile profile;
    CpuMeter meter;
    int playTicks = 0;
    profile.afterTick = [&](engine::Engine& e) {
        const bool playing = inPlay(e);
        playTicks = playing ? playTicks + 1 : 0;
        meter.mark(playTicks > 30);
        if (meter.wall >= seconds * 1000) e.device().quit();
    };
    runSession(exe, {}, &profile, "", Output::Window);
    return meter.load();
}

// The window's figures for one renderer: the game's load over the bare loop's, each the
// median of `rounds` measurements taken in turn, so that other work on the machine weighs
// on both alike.
double windowCpuRatio(const std::string& exe, const char* driver, double seconds, int rounds, double& gameLoad,
                      double& floorLoad) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver);
    setenv("SDL_RENDER_DRIVER", driver, 1);
    std::vector<double> floors, games;
    for (int r = 0; r < rounds; ++r) {
        floors.push_back(barePresentLoad((std::filesystem::path(exe).parent_path() / "assets").string(), seconds));
        games.push_back(windowPlayLoad(exe, seconds));
    }
    unsetenv("SDL_RENDER_DRIVER");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "");
    floorLoad = percentile(floors, 0.5);
    gameLoad = percentile(games, 0.5);
    return floorLoad > 0 ? gameLoad / floorLoad : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto processStart = Clock::now();
    // The scores service's figures come from a program of their own, which links the server:
    // the game's own figures (its memory among them) are the game's alone.
    if (std::any_of(argv + 1, argv + argc, [](const char* a) { return std::string_view(a) == "--scores"; })) {
        std::vector<char*> args{const_cast<char*>(GEMWOOD_SCORES_BENCH)};
        for (int i = 1; i < argc; ++i)
            if (std::string_view(argv[i]) != "--scores") args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(GEMWOOD_SCORES_BENCH, args.data());
        std::fprintf(stderr, "gemwood-bench: cannot start %s\n", GEMWOOD_SCORES_BENCH);
        return 1;
    }
    CLI::App cli{"gemwood-bench: simulation, drawing, allocations and start-up of one seeded autoplay session"};
    std::string jsonFile;
    std::int64_t simFrames = 60000, drawFrames = 1500, allocFrames = 10000;
    int allocSites = 0;
    bool window = false;
    double windowSeconds = 5;
    int windowRounds = 3;
    cli.add_option("--json", jsonFile, "Also write the figures as one JSON object");
    cli.add_option("--sim-frames", simFrames, "Frames of the simulation measurement");
    cli.add_option("--draw-frames", drawFrames, "Frames of the drawing measurement");
    cli.add_option("--alloc-frames", allocFrames, "Frames of play in the allocation count (after 120 of warm-up)");
    cli.add_option("--alloc-sites", allocSites, "Also print the N commonest call stacks of allocations in play");
    cli.add_flag("--window", window, "Also measure steady play in a real window (under xvfb-run without a display)");
    cli.add_option("--window-seconds", windowSeconds, "Seconds of play and of the bare loop in each measurement");
    cli.add_option("--window-rounds", windowRounds, "Measurements of each, per renderer (the median counts)");
    bool windowOnly = false;
    cli.add_flag("--window-only", windowOnly, "Only the window's figures (and the browser's, with --web)");
    std::string webDir;
    cli.add_option("--web", webDir, "Also measure the web build in this folder (./build.sh web makes build-web) in headless Chromium");
    bool scores = false;
    cli.add_flag("--scores", scores, "Only the scores service's figures (gemwood-bench-scores --help lists its options)");
    CLI11_PARSE(cli, argc, argv);
    const std::string exe = argv[0];
    // A real window needs a display: without one the benchmark starts again under a virtual one.
    const char* display = std::getenv("DISPLAY");
    if (window && (display == nullptr || *display == '\0') && std::getenv("GEMWOOD_BENCH_XVFB") == nullptr) {
        setenv("GEMWOOD_BENCH_XVFB", "1", 1);
        std::vector<char*> again{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                 const_cast<char*>("-screen 0 1280x800x24")};
        for (int i = 0; i < argc; ++i) again.push_back(argv[i]);
        again.push_back(nullptr);
        execvp("xvfb-run", again.data());
        std::fprintf(stderr, "gemwood-bench: --window needs a display or xvfb-run (package xvfb)\n");
        return 1;
    }

    // Start-up: from the process start to the first drawn frame, with every texture and
    // sound of the game scene loaded.
    double startupMs = 0;
    if (!windowOnly) {
        engine::Profile profile;
        profile.drawEveryFrame = true;
        bool seen = false;
        profile.afterTick = [&](engine::Engine&) {
            if (!seen) startupMs = msSince(processStart);
            seen = true;
        };
        runSession(exe, {"--frames", "1"}, &profile);
    }

    // Simulation: the difference of a short and a long run leaves the frames alone.
    double simFps = 0;
    if (!windowOnly) {
        const auto t1 = Clock::now();
        runSession(exe, {"--frames", "1000"}, nullptr);
        const double shortMs = msSince(t1);
        const auto t2 = Clock::now();
        runSession(exe, {"--frames", std::to_string(1000 + simFrames)}, nullptr);
        const double longMs = msSince(t2);
        simFps = static_cast<double>(simFrames) / std::max(1e-6, (longMs - shortMs) / 1000.0);
    }
    const double stepMs = windowOnly ? 1 : barePhysicsStepMs(200000);
    const double simVsPhysics = (1000.0 / simFps) / stepMs;

    // Drawing at 960 x 640 on the software renderer, and the same frames replayed bare.
    std::vector<double> drawMs, floorMs;
    if (!windowOnly) {
        engine::Profile profile;
        profile.drawEveryFrame = true;
        profile.captureDrawList = true;
        profile.afterTick = [&](engine::Engine& e) {
            if (e.tick() < 90 || profile.drawList.empty()) return;  // past the menu's slide-in
            drawMs.push_back(profile.drawMs.back());
            floorMs.push_back(replayDrawList(e.canvas().renderer(), profile.drawList));
        };
        runSession(exe, {"--frames", std::to_string(90 + drawFrames)}, &profile);
    }
    const double drawMedian = percentile(drawMs, 0.5), drawP99 = percentile(drawMs, 0.99);
    const double drawVsFloor = drawMedian / std::max(1e-9, percentile(floorMs, 0.5));

    // Allocations per frame in steady play, without drawing: a frame counts when the run is
    // in play as it starts and as it ends. Menus, results and scene builds are counted apart.
    double allocsPerFrame = 0, allocsPerOtherFrame = 0;
    std::uint64_t inPlayAllocs = 0;
    std::int64_t playFrames = 0;
    if (!windowOnly) {
        engine::Profile profile;
        std::uint64_t atTickEnd = 0, otherAllocs = 0;
        std::int64_t otherFrames = 0;
        int sitesAtTickStart = 0;
        bool wasInPlay = false;
        profile.afterTick = [&](engine::Engine& e) {
            const std::uint64_t now = gAllocations.load();
            const bool counting = e.tick() > 120 && playFrames < allocFrames;
            const bool playing = counting && inPlay(e);
            if (counting && wasInPlay && playing) {
                inPlayAllocs += now - atTickEnd;
                ++playFrames;
            } else if (counting) {
                otherAllocs += now - atTickEnd;
                ++otherFrames;
                gSiteCount = sitesAtTickStart;  // only the stacks of frames in play are kept
            }
            wasInPlay = playing;
            gKeepSites = allocSites > 0 && playing;
            sitesAtTickStart = gSiteCount.load();
            atTickEnd = gAllocations.load();
        };
        // The bot spends some of its time in menus and results: enough frames to see the
        // count of frames in play through.
        runSession(exe, {"--frames", std::to_string(120 + 4 * allocFrames)}, &profile);
        gKeepSites = false;
        allocsPerFrame = static_cast<double>(inPlayAllocs) / static_cast<double>(std::max<std::int64_t>(playFrames, 1));
        allocsPerOtherFrame = static_cast<double>(otherAllocs) / static_cast<double>(std::max<std::int64_t>(otherFrames, 1));
        if (playFrames < allocFrames) std::printf("only %lld frames of play were counted\n", static_cast<long long>(playFrames));
    }

    // Rebuilds: from the request for the game scene (after the reload scene's wait) to the
    // new scene's first frame. The options screen's theme picture, then its menu button: the
    // first rebuild decodes the night art; the second goes back without a change, its art
    // loaded.
    std::vector<double> rebuilds;
    if (!windowOnly) {
        engine::Profile profile;
        profile.drawEveryFrame = true;
        Clock::time_point tickStart = Clock::now(), buildTickStart{};
        bool building = false;
        profile.afterTick = [&](engine::Engine& e) {
            if (building && !e.scenes().changing() && e.scenes().currentName() == "maingame") {
                rebuilds.push_back(msSince(buildTickStart));
                building = false;
            }
            if (!building && e.scenes().pendingName() == "maingame" && e.tick() > 10) {
                building = true;
                buildTickStart = tickStart;
            }
            tickStart = Clock::now();
        };
        runSession(exe, {"--frames", "240"}, &profile,
                   "2100 tap 330 174\n2700 tap 240 182\n3200 tap 62 299\n"
                   "5600 tap 330 174\n6700 tap 62 299\n",
                   Output::Headless, Player::Script);
        if (rebuilds.size() != 2) std::printf("%zu rebuilds instead of 2\n", rebuilds.size());
    }
    const double rebuildMs = rebuilds.empty() ? 0 : rebuilds[0];
    const double rebuildLoadedMs = rebuilds.size() < 2 ? 0 : rebuilds[1];

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakRssMib = static_cast<double>(usage.ru_maxrss) / 1024.0;

    // The browser: bench/web.mjs serves the build and plays it in headless Chromium.
    nlohmann::json web;
    if (!webDir.empty()) {
        const std::string command = "node '" GEMWOOD_SOURCE_DIR "/bench/web.mjs' --dir '" + webDir + "'";
        std::string output;
        if (std::FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            while (std::fgets(buffer, sizeof buffer, pipe)) output = buffer;  // the last line
            if (pclose(pipe) != 0) output.clear();
        }
        web = nlohmann::json::parse(output, nullptr, false);
        if (!web.is_object()) {
            std::fprintf(stderr, "gemwood-bench: the browser's figures failed (%s)\n", command.c_str());
            web = nlohmann::json::object();
        }
    }

    // The window last, so that its libraries count in no figure above.
    double softwareRatio = 0, glRatio = 0, softwareGame = 0, softwareFloor = 0, glGame = 0, glFloor = 0;
    if (window) {
        softwareRatio = windowCpuRatio(exe, "software", windowSeconds, windowRounds, softwareGame, softwareFloor);
        glRatio = windowCpuRatio(exe, "opengl", windowSeconds, windowRounds, glGame, glFloor);
    }

    std::printf("%-28s %12s   %s\n", "figure", "value", "goal");
    std::printf("%-28s %12.0f   >= 50000 frames/s\n", "sim_fps", simFps);
    std::printf("%-28s %12.2f   <= 4 (bare Box2D step %.4f ms)\n", "sim_vs_physics", simVsPhysics, stepMs);
    std::printf("%-28s %12.3f   < 4 ms at 960x640, software\n", "draw_ms_median", drawMedian);
    std::printf("%-28s %12.3f\n", "draw_ms_p99", drawP99);
    std::printf("%-28s %12.2f   <= 1.2 (same draw list, plain SDL)\n", "draw_vs_floor", drawVsFloor);
    // The count as well: one allocation in ten thousand frames rounds to 0.000.
    std::printf("%-28s %12.3f   0 in steady play (%llu in %lld frames)\n", "allocs_per_frame", allocsPerFrame,
                static_cast<unsigned long long>(inPlayAllocs), static_cast<long long>(playFrames));
    std::printf("%-28s %12.3f   (menus, results and scene builds, for reference)\n", "  other frames", allocsPerOtherFrame);
    std::printf("%-28s %12.1f   <= 80 ms\n", "startup_ms", startupMs);
    std::printf("%-28s %12.1f   <= 15 ms (to the night theme: its art decoded)\n", "rebuild_ms", rebuildMs);
    std::printf("%-28s %12.1f   (back without a change: its art loaded, for reference)\n", "  art loaded", rebuildLoadedMs);
    std::printf("%-28s %12.1f   <= 48 MiB\n", "peak_rss_mib", peakRssMib);
    auto webFigure = [&web](const char* key) { return web.value(key, 0.0); };
    if (!web.empty()) {
        std::printf("%-28s %12.0f   <= 1500 ms, first visit\n", "web_first_frame_ms", webFigure("first_frame_ms"));
        std::printf("%-28s %12.0f   <= 500 ms, from the offline cache\n", "web_cached_first_frame_ms",
                    webFigure("cached_first_frame_ms"));
        std::printf("%-28s %12.2f   <= 8 ms, a frame's ticks and drawing\n", "web_frame_ms_p99", webFigure("frame_ms_p99"));
        std::printf("%-28s %12.2f   <= 4 MiB compressed\n", "web_download_mib", webFigure("download_mib"));
    }
    if (window) {
        std::printf("%-28s %12.2f   <= 1.3 (play %.0f %% of a core, bare present loop %.0f %%)\n",
                    "window_cpu_vs_floor_software", softwareRatio, softwareGame * 100, softwareFloor * 100);
        std::printf("%-28s %12.2f   <= 1.5 (play %.0f %% of a core, bare present loop %.0f %%)\n",
                    "window_cpu_vs_floor_gl", glRatio, glGame * 100, glFloor * 100);
    }

    if (!jsonFile.empty()) {
        nlohmann::ordered_json out{{"sim_fps", simFps},           {"sim_vs_physics", simVsPhysics},
                                   {"draw_ms_median", drawMedian}, {"draw_ms_p99", drawP99},
                                   {"draw_vs_floor", drawVsFloor}, {"allocs_per_frame", allocsPerFrame},
                                   {"startup_ms", startupMs},      {"rebuild_ms", rebuildMs}, {"rebuild_loaded_ms", rebuildLoadedMs},
                                   {"peak_rss_mib", peakRssMib}};
        if (!web.empty()) {
            out["web_first_frame_ms"] = webFigure("first_frame_ms");
            out["web_cached_first_frame_ms"] = webFigure("cached_first_frame_ms");
            out["web_frame_ms_p99"] = webFigure("frame_ms_p99");
            out["web_download_mib"] = webFigure("download_mib");
        }
        if (window) {
            out["window_cpu_vs_floor_software"] = softwareRatio;
            out["window_cpu_vs_floor_gl"] = glRatio;
        }
        std::ofstream(jsonFile) << out.dump(2) << "\n";
    }
    if (allocSites > 0) printAllocSites(allocSites);
    return 0;
}
