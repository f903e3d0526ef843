#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/callback.hpp"

#include "engine/display.hpp"
#include "engine/owner.hpp"
#include "engine/time.hpp"

namespace engine {

enum class Easing { Linear, InOutExpo };

// Eases progress p in [0, 1]; the end points are exact: ease(0) == 0, ease(1) == 1.
double ease(Easing easing, double p);

// The properties a tween moves; those left empty stay as they are.
struct TweenTo {
    std::optional<double> x{}, y{}, alpha{}, xScale{}, yScale{};
};

// Tweens of x, y, alpha and scale on the game clock, updated in step 5 of a tick in
// creation order. Progress comes from the tick's time; a tween completes on the first
// tick at or after its start plus duration, with the end values set exactly.
class Tweens {
public:
    using Id = std::uint32_t;
    using Fn = Callback<void()>;

    explicit Tweens(Display& display);

    // Starts from the node's current values now. A tween of a removed object is dropped
    // without calling `onComplete`.
    Id to(Owner owner, Node node, std::int64_t durationMs, Easing easing, TweenTo target, Fn onComplete = {});

    void cancel(Id id);
    void cancelAll(Owner owner);
    void setNow(Time now) { now_ = now; }
    void update();
    std::size_t active() const;

private:
    struct Prop {
        bool on = false;
        double from = 0, to = 0;
    };
    struct Tween {
        Id id;
        Owner owner;
        NodeId node;
        Time start, duration;
        Easing easing;
        Prop x, y, alpha, xScale, yScale;
        Fn onComplete;
        bool done;
    };
    void apply(Tween& t, double p);

    Display& display_;
    std::vector<Tween> tweens_;  // room for a busy scene is made once, up front
    Time now_;
    Id nextId_ = 1;
};

}  // namespace engine
