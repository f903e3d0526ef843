// Overlap reports: filters, inactive bodies, and changes made after the step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"

namespace gemwood::testing {
namespace {

using engine::BodyShape;
using engine::BodyType;
using engine::CollisionFilter;
using engine::CollisionPhase;

constexpr CollisionFilter kPlayer{2, 6};
constexpr CollisionFilter kObject{4, 3};

struct Log {
    std::vector<std::string> lines;
    engine::CollisionListener listener(std::string self, engine::Engine& e) {
        return [this, self, &e](const engine::CollisionEvent& ev) {
            lines.push_back(std::to_string(e.tick()) + " " + self + (ev.phase == CollisionPhase::Began ? " began" : " ended"));
        };
    }
};

TEST(Physics, PlayerAndObjectReportObjectsNeverReportEachOther) {
    Log log;
    runEngine(40, [&](engine::Engine& e) {
        auto& d = e.display();
        engine::Node player = d.newRect(d.stage(), 100, 100, 20, 20, {});
        engine::Node gem = d.newRect(d.stage(), 100, 0, 20, 20, {});
        engine::Node bomb = d.newRect(d.stage(), 100, 0, 20, 20, {});
        e.physics().addBody(player, BodyType::Kinematic, BodyShape::box(20, 20), kPlayer, log.listener("player", e));
        e.physics().addBody(gem, BodyType::Dynamic, BodyShape::box(20, 20), kObject, log.listener("gem", e));
        e.physics().addBody(bomb, BodyType::Dynamic, BodyShape::circle(10), kObject, log.listener("bomb", e));
        e.physics().start();
        // The gem and the bomb travel down together, over the player and past it.
        e.app().addFrameListener("move", [gem, bomb]() mutable {
            gem.setY(gem.y() + 10);
            bomb.setY(bomb.y() + 10);
        });
    });
    // Box2D counts touching edges as overlapping: the pair meets when the objects' bottom
    // edge reaches the player's top (tick 7) and parts once their top edge passes its bottom.
    const std::vector<std::string> expected{"7 player began", "7 gem began",   "7 player began", "7 bomb began",
                                            "12 player ended", "12 gem ended", "12 player ended", "12 bomb ended"};
    EXPECT_EQ(log.lines, expected);
}

TEST(Physics, InactiveBodiesReportNothingAndComeBackOverlapping) {
    Log log;
    runEngine(12, [&](engine::Engine& e) {
        auto& d = e.display();
        engine::Node player = d.newRect(d.stage(), 100, 100, 20, 20, {});
        engine::Node pond = d.newRect(d.stage(), 100, 100, 20, 20, {});
        e.physics().addBody(player, BodyType::Kinematic, BodyShape::box(20, 20), kPlayer, {});
        e.physics().addBody(pond, BodyType::Dynamic, BodyShape::polygon({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}),
                            kObject, log.listener("pond", e));
        e.physics().setActive(pond, false);
        e.physics().start();
        e.app().after(200, [&e, pond] { e.physics().setActive(pond, true); });   // tick 6
        e.app().after(300, [&e, pond] { e.physics().setActive(pond, false); });  // tick 9
    });
    // Created overlapping but inactive: nothing until it is switched on, then began on
    // that tick's step; switching it off ends the overlap.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"6 pond began", "9 pond ended"}));
}

TEST(Physics, BodiesNeverSleepWhenMovedOnlyByPosition) {
    Log log;
    runEngine(100, [&](engine::Engine& e) {
        auto& d = e.display();
        engine::Node player = d.newRect(d.stage(), 200, 100, 20, 20, {});
        engine::Node star = d.newRect(d.stage(), 0, 100, 20, 20, {});
        e.physics().addBody(player, BodyType::Kinematic, BodyShape::box(20, 20), kPlayer, {});
        e.physics().addBody(star, BodyType::Dynamic, BodyShape::circle(10), kObject, log.listener("star", e));
        e.physics().start();
        // Still for two seconds (long past Box2D's sleep time), then one jump onto the player.
        e.app().after(2500, [star]() mutable { star.setX(200); });
    });
    EXPECT_EQ(log.lines, (std::vector<std::string>{"75 star began"}));
}

}  // namespace
}  // namespace gemwood::testing
