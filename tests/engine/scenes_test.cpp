// The scene manager: new at once, clean one tick later, requests ignored meanwhile, and
// everything a scene made dies with it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "harness.hpp"
#include "support/session.hpp"

namespace gemwood::testing {
namespace {

struct Recorder {
    std::vector<std::string> lines;
};

class TestScene final : public engine::Scene {
public:
    TestScene(engine::Context& ctx, std::string name, Recorder& rec) : name_(std::move(name)), rec_(rec) {
        rec_.lines.push_back(std::to_string(ctx.tick()) + " new " + name_);
        ctx.every(100, [this, &ctx] { rec_.lines.push_back(std::to_string(ctx.tick()) + " tick " + name_); });
        ctx.addFrameListener("frame", [this] { ++frames; });
    }
    void clean() override { rec_.lines.push_back("clean " + name_); }
    int frames = 0;

private:
    std::string name_;
    Recorder& rec_;
};

TEST(SceneManager, ChangeFinishesOnTheNextTickAndDropsTheOldScenesTimers) {
    Recorder rec;
    TempDir io;
    const auto trace = io.path() / "trace.jsonl";
    runEngine(
        16,
        [&](engine::Engine& e) {
            e.placeSceneView(e.display().stage());
            e.scenes().add(engine::SceneName{"a"}, [&](engine::Context& c) { return std::make_unique<TestScene>(c, "a", rec); });
            e.scenes().add(engine::SceneName{"b"}, [&](engine::Context& c) { return std::make_unique<TestScene>(c, "b", rec); });
            e.scenes().request(engine::SceneName{"a"});
            e.scenes().request(engine::SceneName{"b"});  // ignored: "a" is still being changed to
            e.app().after(250, [&e] {  // tick 8
                e.scenes().request(engine::SceneName{"b"});
                e.scenes().request(engine::SceneName{"a"});  // ignored
            });
        },
        trace.string());

    const std::vector<std::string> expected{"0 new a", "3 tick a", "6 tick a", "8 new b", "clean a",
                                            "11 tick b", "14 tick b", "clean b"};  // the last at exit
    EXPECT_EQ(rec.lines, expected);

    std::ifstream in(trace);
    std::vector<std::string> ops;
    std::string line;
    while (std::getline(in, line)) {
        const Json j = Json::parse(line);
        if (j["ev"] == "scene") ops.push_back(std::to_string(j["f"].get<int>()) + " " + std::string(j["op"]) + " " + std::string(j["name"]));
    }
    EXPECT_EQ(ops, (std::vector<std::string>{"0 new a", "0 ignored b", "1 shown a", "8 new b", "8 ignored a",
                                             "9 clean a", "9 shown b", "16 clean b"}));
}

}  // namespace
}  // namespace gemwood::testing
