// Timers and tweens on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/callback.hpp"
#include "engine/time.hpp"
#include "engine/timers.hpp"
#include "engine/tweens.hpp"
#include "harness.hpp"

namespace gemwood::testing {
namespace {

using engine::Time;

TEST(Clock, TicksAreExactAndReadingsFallDueAtSeventyThreeAMinute) {
    EXPECT_EQ(Time::ofTick(3).wholeMs(), 100);
    EXPECT_EQ(Time::ofTick(1).wholeMs(), 33);
    EXPECT_EQ(Time::ofTick(30'000'000).units(), Time::ofMs(1'000'000'000).units());  // no drift over days
    EXPECT_TRUE(engine::accelerometerReadingDue(73, Time::ofTick(30)));   // 1000 ms
    EXPECT_FALSE(engine::accelerometerReadingDue(74, Time::ofTick(30)));
    EXPECT_EQ(Time::ofMs(34).firstTickAtOrAfter(), 2);
}

// Drives Timers the way the engine does, one tick at a time.
struct TimerClock {
    engine::Timers timers;
    std::int64_t tick = 0;
    void advanceTo(std::int64_t last) {
        for (; tick <= last; ++tick) {
            timers.setNow(Time::ofTick(tick), tick);
            timers.runDue();
        }
        tick = last + 1;
    }
    void at(std::int64_t t) { timers.setNow(Time::ofTick(t), t); tick = t; }
};

TEST(Timers, FireByDueTimeThenCreationAndNeverInTheirOwnTick) {
    TimerClock c;
    std::vector<std::string> fired;
    c.at(0);
    c.timers.after(1, 40, [&] { fired.push_back("b@" + std::to_string(c.tick)); });
    c.timers.after(1, 20, [&] { fired.push_back("a@" + std::to_string(c.tick)); });
    c.timers.after(1, 40, [&] { fired.push_back("c@" + std::to_string(c.tick)); });
    c.timers.after(1, 0, [&] { fired.push_back("zero@" + std::to_string(c.tick)); });
    c.timers.runDue();  // the creating tick: nothing fires, not even a zero delay
    EXPECT_TRUE(fired.empty());
    c.advanceTo(2);
    EXPECT_EQ(fired, (std::vector<std::string>{"zero@1", "a@1", "b@2", "c@2"}));
}

TEST(Timers, RepeatWithoutDriftAndCancel) {
    TimerClock c;
    std::vector<std::int64_t> ticks;
    c.at(0);
    const auto id = c.timers.every(1, 150, [&] { ticks.push_back(c.tick); });
    c.advanceTo(30);
    // Due at 150, 300, ... ms: ticks 5 (166.7), 9 (300), 14 (466.7), 18 (600), 23, 27.
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{5, 9, 14, 18, 23, 27}));
    c.timers.cancel(id);
    c.timers.cancel(id);  // twice is harmless
    c.advanceTo(60);
    EXPECT_EQ(ticks.size(), 6u);
}

TEST(Timers, CancelAllDropsOnlyThatOwner) {
    TimerClock c;
    int mine = 0, theirs = 0;
    c.at(0);
    c.timers.after(7, 10, [&] { ++mine; });
    c.timers.every(7, 10, [&] { ++mine; });
    c.timers.after(8, 10, [&] { ++theirs; });
    c.timers.cancelAll(7);
    c.advanceTo(10);
    EXPECT_EQ(mine, 0);
    EXPECT_EQ(theirs, 1);
}

TEST(Timers, ARepeatingTimerThatMakesManyTimersKeepsItsCallbackAndRhythm) {
    // Each call makes more timers than the list has room for, so the list grows while the
    // repeating callback runs.
    TimerClock c;
    std::vector<std::int64_t> repeats;
    int oneShots = 0;
    c.at(0);
    c.timers.every(1, 100, [&] {
        repeats.push_back(c.tick);
        for (int i = 0; i < 300; ++i) c.timers.after(1, 10, [&] { ++oneShots; });
    });
    c.advanceTo(12);
    EXPECT_EQ(repeats, (std::vector<std::int64_t>{3, 6, 9, 12}));
    c.advanceTo(13);
    EXPECT_EQ(oneShots, 4 * 300);
    EXPECT_EQ(c.timers.pending(), 1u);  // only the repeating one
}

TEST(Callback, MovesKeepTheCapturesAndDestroyThemOnce) {
    auto token = std::make_shared<int>(7);
    engine::Callback<int(int)> a = [token](int k) { return *token * k; };
    EXPECT_EQ(token.use_count(), 2);
    engine::Callback<int(int)> b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(b(3), 21);
    engine::Callback<int(int)> c;
    c = std::move(b);
    EXPECT_EQ(c(2), 14);
    EXPECT_EQ(token.use_count(), 2);
    c = nullptr;
    EXPECT_EQ(token.use_count(), 1);
}

TEST(Easing, InOutExpoHasExactEndsAndIsSymmetric) {
    using engine::Easing;
    EXPECT_EQ(engine::ease(Easing::InOutExpo, 0), 0.0);
    EXPECT_EQ(engine::ease(Easing::InOutExpo, 1), 1.0);
    EXPECT_DOUBLE_EQ(engine::ease(Easing::InOutExpo, 0.5), 0.5);
    EXPECT_NEAR(engine::ease(Easing::InOutExpo, 0.25) + engine::ease(Easing::InOutExpo, 0.75), 1.0, 1e-12);
    EXPECT_LT(engine::ease(Easing::InOutExpo, 0.1), 0.01);
    EXPECT_DOUBLE_EQ(engine::ease(Easing::Linear, 0.3), 0.3);
}

TEST(Tweens, ProgressFromTheTickTimeAndCompletionOnTheFirstTickPastTheEnd) {
    std::vector<double> xs;
    std::int64_t completedAt = -1;
    engine::Node box, gone;
    bool goneCompleted = false;
    runEngine(8, [&](engine::Engine& e) {
        box = e.display().newRect(e.display().stage(), 0, 0, 10, 10, {});
        box.setRef(engine::RefPoint::Center);
        box.setPosition(0, 0);
        // 100 ms: 3 ticks make 100 ms exactly, so it completes on tick 3.
        e.app().tween(box, 100, engine::Easing::Linear, {.x = 300.0}, [&] { completedAt = e.tick(); });
        gone = e.display().newRect(e.display().stage(), 0, 0, 10, 10, {});
        e.app().tween(gone, 100, engine::Easing::Linear, {.alpha = 0.0}, [&] { goneCompleted = true; });
        gone.remove();
        e.app().addFrameListener("watch", [&] { xs.push_back(box.x()); });
    });
    // Frame listeners run before tweens: each sees the value of the previous tick.
    ASSERT_GE(xs.size(), 5u);
    EXPECT_DOUBLE_EQ(xs[0], 0);        // tick 0
    EXPECT_DOUBLE_EQ(xs[1], 0);        // tick 1 sees tick 0's update (progress 0)
    EXPECT_NEAR(xs[2], 100, 1e-9);     // after tick 1: 33.3 of 100 ms
    EXPECT_NEAR(xs[3], 200, 1e-9);
    EXPECT_DOUBLE_EQ(xs[4], 300);
    EXPECT_EQ(completedAt, 3);
    EXPECT_FALSE(goneCompleted);  // a removed object's tween is dropped
}

TEST(Tweens, CompletionsThatStartManyTweensStartThemOnTheNextTick) {
    int completed = 0;
    std::int64_t secondWaveStarted = -1;
    runEngine(10, [&](engine::Engine& e) {
        auto& d = e.display();
        for (int i = 0; i < 4; ++i) {
            engine::Node box = d.newRect(d.stage(), 0, 0, 10, 10, {});
            e.app().tween(box, 50, engine::Easing::Linear, {.x = 10.0}, [&e, &completed, &secondWaveStarted, box] {
                ++completed;
                // More tweens than the list has room for, made while it is being updated.
                for (int k = 0; k < 100; ++k)
                    e.app().tween(box, 33, engine::Easing::Linear, {.y = 5.0}, [&completed] { ++completed; });
                secondWaveStarted = e.tick();
            });
        }
    });
    EXPECT_EQ(secondWaveStarted, 2);
    EXPECT_EQ(completed, 4 + 400);
}

}  // namespace
}  // namespace gemwood::testing
