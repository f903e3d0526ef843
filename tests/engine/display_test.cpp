// The display tree: sprites played once, and touches whose listeners change the tree.
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "harness.hpp"

namespace gemwood::testing {
namespace {

constexpr std::array<std::string_view, 3> kFrames{"poof-f1.png", "poof-f2.png", "poof-f3.png"};

TEST(Display, ASpritePlayedToHideStaysToBePlayedAgain) {
    std::vector<int> frames;
    std::vector<bool> shown;
    bool removingValid = true, hidingValid = false;
    engine::Node removing, hiding;
    runEngine(12, [&](engine::Engine& e) {
        auto& d = e.display();
        removing = d.newSprite(d.stage(), kFrames, 64, 64);
        removing.play(1, 3);
        hiding = d.newSprite(d.stage(), kFrames, 64, 64);
        hiding.play(1, 3, engine::PlayEnd::Hide);
        e.app().addFrameListener("watch", [&] {
            frames.push_back(hiding.frame());
            shown.push_back(hiding.visible());
            removingValid = removing.valid();
            hidingValid = hiding.valid();
            // Played again while still playing, and once more after it hid: each play
            // restarts it and moves it one frame per tick.
            if (e.tick() == 2 || e.tick() == 7) {
                hiding.show();
                hiding.play(1, 3, engine::PlayEnd::Hide);
            }
        });
    });
    EXPECT_FALSE(removingValid);
    EXPECT_TRUE(hidingValid);
    // Ticks 0 to 12, each seen before that tick's animation step; the last frame shows for
    // one tick before the sprite hides.
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 2, 3, 3, 3, 3, 2, 3, 3, 3, 3}));
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, true, true, false, false, false, true, true, false, false, false}));
}

TEST(Display, FindNamedFollowsRenamesAndRemovals) {
    std::vector<bool> found;
    runEngine(3, [&](engine::Engine& e) {
        auto& d = e.display();
        engine::Node first = d.newRect(d.stage(), 0, 0, 1, 1, {}), second = d.newRect(d.stage(), 0, 0, 1, 1, {});
        first.setName("gem");
        second.setName("gem");
        found.push_back(d.findNamed("gem") == first);
        first.remove();  // gone at once, freed at the end of the tick
        found.push_back(d.findNamed("gem") == second);
        second.setName("star");
        found.push_back(!d.findNamed("gem").valid() && d.findNamed("star") == second);
        e.app().addFrameListener("later", [&d, &found, second] {
            // A slot freed and made again holds no old name.
            engine::Node fresh = d.newRect(d.stage(), 0, 0, 1, 1, {});
            found.push_back(!d.findNamed("gem").valid() && d.findNamed("star") == second && fresh.valid());
        });
    });
    EXPECT_EQ(found, std::vector<bool>(7, true));  // three at once, then one a tick
}

// A picture made with its objects is decoded with the first and freed at the safe point
// after the last is removed; one the scene keeps stays.
TEST(Display, APictureMadeWithItsObjectsGoesWithTheLast) {
    std::vector<int> loaded;
    runEngine(3, [&](engine::Engine& e) {
        auto& d = e.display();
        d.preload("gameovershade.png");
        engine::Node first = d.newImage(d.stage(), "unlocked-heart.png", 480, 320, engine::ArtLife::WithObject);
        engine::Node second = d.newImage(d.stage(), "unlocked-heart.png", 480, 320, engine::ArtLife::WithObject);
        engine::Node shade = d.newImage(d.stage(), "gameovershade.png", 480, 320, engine::ArtLife::WithObject);
        e.app().addFrameListener("watch", [&, first, second, shade]() mutable {
            if (e.tick() == 0) return;  // decoded at the end of this tick
            loaded.push_back(e.canvas().loadedTextures());
            if (e.tick() == 1) first.remove();
            if (e.tick() == 2) {
                second.remove();
                shade.remove();
            }
        });
    });
    EXPECT_EQ(loaded, (std::vector<int>{2, 2, 1})) << "the second image still shows it, then only the shade is left";
}

TEST(Display, ATouchListenerMayRemoveItselfAndAddObjects) {
    std::vector<int> touched;
    runEngine(2, [&](engine::Engine& e) {
        auto& d = e.display();
        engine::Node group = d.newGroup(d.stage());
        engine::Node below = d.newRect(group, 0, 0, 100, 100, {});
        engine::Node above = d.newRect(group, 0, 0, 100, 100, {});
        below.setTouchListener([&](const engine::TouchEvent&) {
            touched.push_back(1);
            return true;
        });
        above.setTouchListener([&, above](const engine::TouchEvent&) mutable {
            touched.push_back(2);
            for (int i = 0; i < 300; ++i) d.newRect(group, 0, 0, 5, 5, {});  // more than a touch's room
            above.remove();
            above.setTouchListener({});
            return false;  // the touch goes on to the object below
        });
        d.deliverTouch({engine::TouchPhase::Began, 50, 50});
        d.deliverTouch({engine::TouchPhase::Began, 50, 50});
    });
    EXPECT_EQ(touched, (std::vector<int>{2, 1, 1}));
}

}  // namespace
}  // namespace gemwood::testing
