#pragma once
#include <array>
#include <cstddef>

#include "engine/random.hpp"
#include "engine/trace.hpp"
#include "game/powerups.hpp"

namespace gemwood::game {

// A batch of random whole numbers read in turn: each read takes the entry at the cursor
// (counted from 1) and advances it, wrapping to 1 after the last. Refilling keeps the cursor.
template <std::size_t N>
class RandomTable {
public:
    constexpr RandomTable(int lo, int hi) : lo_(lo), hi_(hi) {}

    void refill(engine::Random& random) {
        for (auto& e : entries_) e = random.uniform(lo_, hi_);
    }
    // Refills from the first entry on: a run's tables follow from its seed alone.
    void restart(engine::Random& random) {
        refill(random);
        cursor_ = 1;
    }
    int next() {
        const int value = entries_[cursor_ - 1];
        cursor_ = cursor_ == static_cast<int>(N) ? 1 : cursor_ + 1;
        return value;
    }
    int peek() const { return entries_[cursor_ - 1]; }
    engine::Json dump() const { return engine::Json{{"entries", entries_}, {"cursor", cursor_}}; }

private:
    std::array<int, N> entries_{};
    int cursor_ = 1;
    int lo_, hi_;
};

// Every placement of a world object draws from these; they are filled at scene set-up and
// at every run reset (from the run's seed, cursors back at the first entry), so that
// positions during play come from the batch, not the generator.
struct RandomTables {
    RandomTable<20> wideX{1, 479};
    RandomTable<15> laneX{70, 410};
    RandomTable<20> kindRoll{1, kRollSides};

    void refill(engine::Random& random) {
        wideX.refill(random);
        laneX.refill(random);
        kindRoll.refill(random);
    }
    void restart(engine::Random& random) {
        wideX.restart(random);
        laneX.restart(random);
        kindRoll.restart(random);
    }
};

}  // namespace gemwood::game
