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

// A scene that shows one image of each file it is given.
class PictureScene final : public engine::Scene {
public:
    PictureScene(engine::Context& ctx, const std::vector<std::string>& files) {
        for (const std::string& file : files) ctx.display().newImage(ctx.group(), file, 10, 10);
    }
};

// The game's pictures are kept for its next build, and what that build no longer asks for
// goes then, unless an object still shows it; a small screen's go when it is left. What the
// application asked for stays.
TEST(SceneManager, ARebuiltSceneLetsGoOfThePicturesItNoLongerShows) {
    std::vector<std::string> gameArt{"background-standard.png", "bomb.png"};
    std::vector<int> loaded;
    engine::Node banner;
    runEngine(14, [&](engine::Engine& e) {
        e.placeSceneView(e.display().stage());
        e.display().preload("gameovershade.png");
        e.scenes().add(
            engine::SceneName{"game"},
            [&](engine::Context& c) {
                // An object of the top level, made while the first build asks: it outlives the scene.
                if (gameArt[0] == "background-standard.png")
                    banner = c.display().newImage(c.display().topLevel(), "highscorebanner.png", 10, 10);
                return std::make_unique<PictureScene>(c, gameArt);
            },
            engine::ScenePictures::KeptForNextBuild);
        e.scenes().add(engine::SceneName{"options"}, [](engine::Context& c) {
            return std::make_unique<PictureScene>(c, std::vector<std::string>{"optionsBackground.png"});
        });
        e.scenes().request(engine::SceneName{"game"});
        e.app().addFrameListener("watch", [&] {
            if (e.tick() == 1 || e.tick() == 5 || e.tick() == 9 || e.tick() == 13) loaded.push_back(e.canvas().loadedTextures());
            if (e.tick() == 4) e.scenes().request(engine::SceneName{"options"});
            if (e.tick() == 8) {
                gameArt = {"background_spook.png", "bomb.png"};  // the other theme
                e.scenes().request(engine::SceneName{"game"});
            }
            if (e.tick() == 12) {
                banner.remove();
                e.scenes().request(engine::SceneName{"game"});
            }
        });
    });
    // The shade, the game's two and the banner; then the options' background as well; back
    // in the game the spook background for the standard one, the banner still shown and the
    // options' background gone; then the banner goes.
    EXPECT_EQ(loaded, (std::vector<int>{4, 5, 4, 3}));
}

}  // namespace
}  // namespace gemwood::testing
