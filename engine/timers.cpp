#include "engine/timers.hpp"

#include <algorithm>

namespace engine {
namespace {
constexpr std::size_t kTimersReserved = 256;
}  // namespace

Timers::Timers() { timers_.reserve(kTimersReserved); }

Timers::Id Timers::add(Owner owner, std::int64_t delayMs, bool repeat, Fn fn) {
    const Id id = nextId_++;
    const Time delay = Time::ofMs(std::max<std::int64_t>(delayMs, 0));
    timers_.push_back(Timer{id, owner, now_ + delay, repeat ? delay : Time{}, tick_, std::move(fn), false});
    return id;
}

Timers::Id Timers::after(Owner owner, std::int64_t delayMs, Fn fn) {
    return add(owner, delayMs, false, std::move(fn));
}

Timers::Id Timers::every(Owner owner, std::int64_t periodMs, Fn fn) {
    return add(owner, std::max<std::int64_t>(periodMs, 1), true, std::move(fn));
}

void Timers::cancel(Id id) {
    for (auto& t : timers_)
        if (t.id == id) t.cancelled = true;
}

void Timers::cancelAll(Owner owner) {
    for (auto& t : timers_)
        if (t.owner == owner) t.cancelled = true;
}

void Timers::setNow(Time now, std::int64_t tick) {
    now_ = now;
    tick_ = tick;
}

std::size_t Timers::pending() const {
    return static_cast<std::size_t>(std::count_if(timers_.begin(), timers_.end(),
                                                  [](const Timer& t) { return !t.cancelled; }));
}

void Timers::runDue() {
    // Fire the earliest eligible timer, one at a time: a callback may add or cancel timers,
    // and a repeating timer may fall due again. Ties go to the older timer (smaller id).
    for (;;) {
        std::size_t best = timers_.size();
        for (std::size_t i = 0; i < timers_.size(); ++i) {
            const Timer& t = timers_[i];
            if (t.cancelled || t.due > now_ || t.createdTick == tick_) continue;
            if (best == timers_.size() || t.due < timers_[best].due ||
                (t.due == timers_[best].due && t.id < timers_[best].id))
                best = i;
        }
        if (best == timers_.size()) break;
        // The callback runs from outside the list, which it may grow; only this pass ever
        // shrinks it, so `best` still names the timer afterwards.
        Timer& t = timers_[best];
        const bool repeats = t.period.units() > 0;
        if (repeats) t.due = t.due + t.period;
        else t.cancelled = true;
        Fn fn = std::move(t.fn);
        fn();
        if (repeats) timers_[best].fn = std::move(fn);
    }
    std::erase_if(timers_, [](const Timer& t) { return t.cancelled; });
}

}  // namespace engine
