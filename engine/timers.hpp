#pragma once
#include <cstdint>
#include <vector>

#include "engine/callback.hpp"

#include "engine/owner.hpp"
#include "engine/time.hpp"

namespace engine {

// One-shot and repeating timers on the game clock. Callbacks run in step 3 of a tick,
// ordered by due time, then by creation; a timer never fires in the tick that made it.
class Timers {
public:
    using Id = std::uint32_t;
    using Fn = Callback<void()>;

    Timers();

    // Calls `fn` once, `delayMs` of game time from now. The timer belongs to `owner`.
    Id after(Owner owner, std::int64_t delayMs, Fn fn);

    // Calls `fn` every `periodMs`, at start + k * period without drift, until cancelled.
    Id every(Owner owner, std::int64_t periodMs, Fn fn);

    // Harmless for an unknown or already finished timer.
    void cancel(Id id);

    // Drops every timer of `owner`; called when a scene is discarded.
    void cancelAll(Owner owner);

    // The clock as the tick starts; timers made from now on start at `now`.
    void setNow(Time now, std::int64_t tick);

    // Runs every timer due by now, in order, including repeats that fall due again.
    void runDue();

    std::size_t pending() const;

private:
    struct Timer {
        Id id;
        Owner owner;
        Time due;
        Time period;  // zero for one-shot timers
        std::int64_t createdTick;
        Fn fn;
        bool cancelled;
    };
    Id add(Owner owner, std::int64_t delayMs, bool repeat, Fn fn);

    std::vector<Timer> timers_;  // room for a busy scene is made once, up front
    Time now_;
    std::int64_t tick_ = 0;
    Id nextId_ = 1;
};

}  // namespace engine
