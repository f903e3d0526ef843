// The game scene's events, watched in process while the bot plays: each rule reports what it
// judged before its effects, and the run's steps come in their order.
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "app/autoplay.hpp"
#include "app/startup.hpp"
#include "game/maingame.hpp"
#include "services/no_scores.hpp"
#include "services/scene_names.hpp"
#include "storage/memory_file_layer.hpp"
#include "storage/value_files.hpp"

namespace gemwood::testing {
namespace {

using namespace game;

// Both ad calls do nothing, so the scene can run with the `AdPlacements` it expects and no ad
// takes part.
class NoAds final : public services::AdPlacements {
public:
    void showFullscreenAd(std::string_view) override {}
    void hideFullscreenAd() override {}
};


// Plays `frames` ticks of the bot on hard at night with every power-up unlocked.
std::vector<GameEvent> play(std::int64_t frames) {
    // Built in order of dependence: the value files read through this layer, and `shared` bundles
    // them with the ads and scores. All of them must outlive `e.run`, whose callbacks capture them
    // by reference.
    storage::MemoryFileLayer files;
    for (const auto& [name, text] : {std::pair{"theme.data", "spook"}, std::pair{"difficulty.data", "2"},
                                     std::pair{"nxMzUBnOeN.data", "4"}, std::pair{"char.data", "green horn"}})
        files.put(std::string("/data/") + name, text);
    storage::ValueFiles values("/data", files);
    NoAds ads;
    services::NoScores scores;
    services::Services shared{values, ads, scores, files};
    // The scene's callback appends here through a reference while the engine runs, so this is
    // declared before the engine. Each event is copied, in the order it was reported.
    std::vector<GameEvent> seen;

    engine::RunOptions options;
    options.headless = true;
    options.frames = frames;
    // The closing check of the test needs all four hit effects to turn up, so another seed or a
    // smaller frame count can make it fail with the rules unchanged.
    options.device.baseSeed = 8;
    options.autopilot = app::Autoplay(app::AutoplayOptions{8, {}});
    engine::Engine e(std::move(options), engine::Assets({GEMWOOD_ASSET_DIR}));
    e.run([&](engine::Engine& engine) {
        engine::Node root = engine.display().newGroup(engine.display().stage());
        engine.placeSceneView(root);
        app::registerScenes(engine.scenes(), shared);
        engine.scenes().add(services::kMainGameScene, [&](engine::Context& ctx) {
            return makeMainGame(ctx, shared, [&seen](const GameEvent& event) { seen.push_back(event); });
        });
        // The run opens straight on the game scene, with no menu to tap through.
        engine.scenes().request(services::kMainGameScene);
    });
    return seen;
}

// One pass over the events keeps a small model of the run (hearts, playing, results due) and
// checks each event against the model as it stood just before it.
TEST(GameEvents, HitsAreJudgedOnTheHeartsBeforeThemAndRunsKeepTheirOrder) {
    const std::vector<GameEvent> events = play(40000);
    int hearts = 2;
    bool playing = false, resultsDue = false;
    std::int64_t gameOverScore = -1;
    // Indexed by the numeric value of the effect, so the effects must stay within 0 to 3.
    int byEffect[4] = {};
    for (std::size_t i = 0; i < events.size(); ++i) {
        const GameEvent& event = events[i];
        if (const auto* hit = std::get_if<HitEvent>(&event)) {
            ASSERT_TRUE(playing) << "hit #" << i << " outside a run";
            ++byEffect[static_cast<int>(hit->effect)];
            // A hit that costs hearts names what it found, and its hearts follow at once.
            if (hit->effect == HitEffect::Heart || hit->effect == HitEffect::End) {
                // Guards the look ahead to `i + 1`: a costly hit may not be the last event.
                ASSERT_LT(i + 1, events.size());
                const auto* next = std::get_if<HeartsEvent>(&events[i + 1]);
                ASSERT_NE(next, nullptr) << "hit #" << i << " is not followed by its hearts";
                if (hit->effect == HitEffect::Heart) {
                    EXPECT_EQ(hearts, 2) << "hit #" << i;
                    EXPECT_EQ(next->hearts, 1) << "hit #" << i;
                } else {
                    // An ending hit may find one heart or two, as a bomb can end a run from two;
                    // either way none is left.
                    EXPECT_GE(hearts, 1) << "hit #" << i;
                    EXPECT_EQ(next->hearts, 0) << "hit #" << i;
                }
            }
        } else if (const auto* h = std::get_if<HeartsEvent>(&event)) {
            EXPECT_GE(h->hearts, 0);
            // Updated only when the loop reaches the hearts event itself, so the hit before it was
            // compared with the old count: 2 at the hit, then 1 from here on.
            hearts = h->hearts;
        } else if (const auto* run = std::get_if<RunEvent>(&event)) {
            // Holds for every run event, while only a start opens play to hits.
            EXPECT_FALSE(resultsDue) << "a run reset before the results of the last";
            if (run->op == RunOp::Start) playing = true;
        } else if (const auto* over = std::get_if<GameOverEvent>(&event)) {
            EXPECT_EQ(hearts, 0);
            playing = false;
            resultsDue = true;
            gameOverScore = over->score;
        } else if (const auto* results = std::get_if<ResultsEvent>(&event)) {
            EXPECT_TRUE(resultsDue);
            // The results must show the very score the game over reported.
            EXPECT_EQ(results->score, gameOverScore);
            resultsDue = false;
        } else if (std::holds_alternative<PowerUpEvent>(event)) {
            // Collecting a power-up pays first, then it acts.
            ASSERT_GT(i, 0u);
            const auto* collect = std::get_if<CollectEvent>(&events[i - 1]);
            ASSERT_NE(collect, nullptr);
            EXPECT_EQ(collect->what, "powerUp");
        }
    }
    // The session reaches every kind of hit.
    for (int effect = 0; effect < 4; ++effect) EXPECT_GT(byEffect[effect], 0) << "effect " << effect;
}

}  // namespace
}  // namespace gemwood::testing
