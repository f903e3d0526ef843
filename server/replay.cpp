/*
 * Replays a recorded run inside a headless engine and reports how it ended. The record's settings
 * become files in memory, its inputs become the engine's script, and the autopilot callback starts
 * the run from the menu and watches the processor time. The scene's event callback waits for the
 * game over. Both callbacks write to the same result, where the first ending stands; if neither
 * sets one, the default of no game over remains.
 */
#include "server/replay.hpp"

#include <ctime>
#include <variant>

#include "engine/engine.hpp"
#include "game/maingame.hpp"
#include "services/no_scores.hpp"
#include "services/scene_names.hpp"
#include "storage/memory_file_layer.hpp"
#include "storage/value_files.hpp"

namespace gemwood::server {
namespace {

constexpr std::string_view kFolder = "/replay";
// The scene is shown from tick 1; the run starts from its menu no earlier than tick 1 either.
constexpr std::int64_t kFirstStartTick = 2;
// Past the claimed game over, the ticks a replay goes on before it says there was none.
constexpr std::int64_t kSlackTicks = engine::Time::kTicksPerSecond;
// Reading the clock at one tick in 256 keeps the check cheap; a replay may therefore overrun its
// limit by up to 255 ticks before it is stopped.
constexpr std::int64_t kClockCheckTicks = 256;

class NoAds final : public services::AdPlacements {
public:
    void showFullscreenAd(std::string_view) override {}
    void hideFullscreenAd() override {}
};


// Counts the calling thread's time, so replays on other threads and time spent waiting for a core
// do not use up this replay's limit.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

Replayed replayRun(const game::RunRecord& record, double cpuSeconds, const std::string& trace) {
    const double started = threadCpuSeconds();
    // The inputs start at a tick at the record's place in its second, the run one tick
    // before, from the menu, as the player's did.
    const std::int64_t startTick = record.phase >= kFirstStartTick ? record.phase : record.phase + engine::Time::kTicksPerSecond;
    // A phase of 2 gives start tick 2 and run tick 1. A phase of 0 or 1 is moved on by one
    // second's ticks, which keeps the same place in the second.
    const std::int64_t runTick = startTick - 1;

    storage::MemoryFileLayer files;
    for (const auto& [name, text] : game::valueFilesFor(record.settings))
        files.put(std::string(kFolder) + "/" + name, text);
    storage::ValueFiles values(std::string(kFolder), files);
    NoAds ads;
    services::NoScores scores;
    services::Services shared{values, ads, scores, files};

    Replayed out;
    engine::RunOptions options;
    options.rulesOnly = true;
    options.trace = trace;
    options.frames = startTick + record.ticks + kSlackTicks;
    options.script = engine::decodeInputs(record.inputs, record.tilt, startTick, record.ticks);
    options.device.documentsDir = kFolder;
    options.autopilot = [&](engine::Engine& e) {
        if (e.tick() == runTick) game::playFromMenu(*e.scenes().current(), record.seed);
        if (e.tick() == startTick) e.restoreTilt(record.tilt);
        if (e.tick() % kClockCheckTicks == 0 && threadCpuSeconds() - started > cpuSeconds) {
            out.end = ReplayEnd::OutOfTime;
            e.device().quit();
        }
    };
    engine::Engine engine(std::move(options), engine::Assets({}));
    engine.run([&](engine::Engine& e) {
        e.placeSceneView(e.display().newGroup(e.display().stage()));
        e.scenes().add(services::kMainGameScene, [&](engine::Context& ctx) {
            return game::makeMainGame(ctx, shared, [&](const game::GameEvent& event) {
                const auto* over = std::get_if<game::GameOverEvent>(&event);
                // A run already stopped for time stays so even if its game over comes before the
                // engine quits, and a second game over event changes nothing.
                if (!over || out.end != ReplayEnd::NoGameOver) return;
                out.end = ReplayEnd::GameOver;
                out.result = game::RunResult{over->score, over->gems, over->bestCombo, over->playedMs, over->endedBy};
                out.ticks = e.tick() - startTick;
                e.device().quit();
            });
        });
        e.scenes().request(services::kMainGameScene);
    });
    out.cpuSeconds = threadCpuSeconds() - started;
    return out;
}

bool confirms(const Replayed& replayed, const game::RunRecord& record) {
    // The ending is tested too, because a replay without a game over still holds its default
    // result and tick count.
    return replayed.end == ReplayEnd::GameOver && replayed.result == record.claimed && replayed.ticks == record.ticks;
}

}  // namespace gemwood::server
